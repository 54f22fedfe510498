#pragma once

// The bounds of a map every reader agrees on. Maps travel between peers (a play-test world is a
// room property) and through the backend (published maps), and the game builds a path-finding
// grid of about 2.5 nodes per unit for each floor, so a map past these bounds is refused before
// anything is built for it: by the world loader, by the map tool's validate and by the backend's
// upload check. The editor writes nothing larger (it adds floors up to these sizes).

#include <cstddef>
#include <string>

namespace hf::protocol {

// Floors of one map (the building has up to five).
inline constexpr std::size_t MAX_FLOOR_COUNT = 5;
// Width and height of a floor in world units (one unit per tile cell).
inline constexpr long long MIN_FLOOR_SIZE = 1;
inline constexpr long long MAX_FLOOR_SIZE = 80;

// Path-finding grid nodes along a floor side of `units` (n + 1.5 n, halves to even).
constexpr long long GridNodesOf(long long units) {
    const long long threeHalves = 3 * units;
    // 1.5 n rounded half to even: whole when n is even; n + (n - 1) / 2 or one more when odd.
    long long half = threeHalves / 2;
    if (threeHalves % 2 != 0 && half % 2 != 0)
        ++half;
    return units + half;
}

// The grid nodes a map within the bounds can need at most: the sum over its floors. The two
// bounds above are what keeps it small; there is no separate check of the sum.
inline constexpr long long MAX_GRID_NODES = static_cast<long long>(MAX_FLOOR_COUNT) *
                                            GridNodesOf(MAX_FLOOR_SIZE) *
                                            GridNodesOf(MAX_FLOOR_SIZE);
static_assert(MAX_GRID_NODES == 200'000);

constexpr bool FloorCountAllowed(std::size_t floors) {
    return floors <= MAX_FLOOR_COUNT;
}

constexpr bool FloorSizeAllowed(long long width, long long height) {
    return width >= MIN_FLOOR_SIZE && width <= MAX_FLOOR_SIZE && height >= MIN_FLOOR_SIZE &&
           height <= MAX_FLOOR_SIZE;
}

// "the map has 12 floors; at most 5 are allowed"
inline std::string FloorCountMessage(std::size_t floors) {
    return "the map has " + std::to_string(floors) + " floors; at most " +
           std::to_string(MAX_FLOOR_COUNT) + " are allowed";
}

// "floor 2 is 1638 x 1638 units; a floor is 1 to 80 units wide and high"
inline std::string FloorSizeMessage(long long index, long long width, long long height) {
    return "floor " + std::to_string(index) + " is " + std::to_string(width) + " x " +
           std::to_string(height) + " units; a floor is " + std::to_string(MIN_FLOOR_SIZE) +
           " to " + std::to_string(MAX_FLOOR_SIZE) + " units wide and high";
}

}  // namespace hf::protocol
