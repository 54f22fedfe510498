// Binary min-heap steps shared by the grid searches. Items carry a `key` (lower comes first)
// and a `node`, each node at most once; `place(node, index)` hears every position an item
// takes, so that a search finds a node's item again to lower its key.
#pragma once

#include <cstddef>
#include <vector>

namespace hf::indexed_heap {

// Puts `item` at position i (the end, or where its node's item was) and moves it up to its
// place for its key.
template <class Item, class Place>
void SiftUp(std::vector<Item>& heap, std::size_t i, const Item& item, Place&& place) {
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (item.key >= heap[parent].key)
            break;
        heap[i] = heap[parent];
        place(heap[i].node, i);
        i = parent;
    }
    heap[i] = item;
    place(item.node, i);
}

// Takes the item with the lowest key off the heap (which must not be empty).
template <class Item, class Place>
Item Pop(std::vector<Item>& heap, Place&& place) {
    const Item top = heap.front();
    const Item last = heap.back();
    heap.pop_back();
    const std::size_t n = heap.size();
    if (n == 0)
        return top;
    std::size_t i = 0;
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n)
            child += heap[child + 1].key < heap[child].key;
        if (heap[child].key >= last.key)
            break;
        heap[i] = heap[child];
        place(heap[i].node, i);
        i = child;
    }
    heap[i] = last;
    place(last.node, i);
    return top;
}

}  // namespace hf::indexed_heap
