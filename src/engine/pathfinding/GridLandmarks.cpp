// Measuring the landmark distances of a grid graph, a little at each search. See GridGraph.h.
#include <algorithm>

#include "engine/pathfinding/GridGraph.h"

namespace hf {

namespace {

constexpr int DX[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int DZ[8] = {0, 0, 1, -1, 1, 1, -1, -1};

}  // namespace

void GridGraph::StartLandmarks() {
    landmarksReady_ = false;
    const std::size_t padded = walkable_.size();
    if (bucketNext_.size() != padded) {
        bucketNext_.assign(padded, -1);
        bucketPrev_.assign(padded, -1);
        nearestLandmark_.assign(padded, LANDMARK_NONE);
    }
    std::fill(nearestLandmark_.begin(), nearestLandmark_.end(), LANDMARK_NONE);
    measuring_ = ChooseLandmark(0) ? 0 : -1;
}

bool GridGraph::ChooseLandmark(int k) {
    // The first landmark is the first measured node in index order (a corner of the walkable
    // area); each next one the node farthest from all before it.
    int chosen = -1;
    if (k == 0) {
        const auto it = std::find(measuredWalkable_.begin(), measuredWalkable_.end(), 1);
        if (it != measuredWalkable_.end())
            chosen = static_cast<int>(it - measuredWalkable_.begin());
    } else {
        std::uint16_t farthest = 0;
        for (std::size_t p = 0; p < nearestLandmark_.size(); ++p) {
            const std::uint16_t d = nearestLandmark_[p];
            if (d != LANDMARK_NONE && d > farthest) {
                farthest = d;
                chosen = static_cast<int>(p);
            }
        }
    }
    std::fill(std::begin(buckets_), std::end(buckets_), -1);
    bucketCount_ = 0;
    bucketDistance_ = 0;
    if (chosen < 0)
        return false;
    for (SearchNode& node : search_)
        node.landmark[k] = LANDMARK_NONE;
    search_[chosen].landmark[k] = 0;
    BucketLink(chosen, 0);
    return true;
}

void GridGraph::BucketLink(int p, std::uint32_t distance) {
    std::int32_t& head = buckets_[distance % LANDMARK_BUCKETS];
    bucketPrev_[p] = -1;
    bucketNext_[p] = head;
    if (head >= 0)
        bucketPrev_[head] = p;
    head = p;
    ++bucketCount_;
}

void GridGraph::BucketUnlink(int p, std::uint32_t distance) {
    const std::int32_t next = bucketNext_[p], previous = bucketPrev_[p];
    if (previous >= 0)
        bucketNext_[previous] = next;
    else
        buckets_[distance % LANDMARK_BUCKETS] = next;
    if (next >= 0)
        bucketPrev_[next] = previous;
    --bucketCount_;
}

void GridGraph::AdvanceLandmarks(int budget) {
    const std::uint8_t* walk = measuredWalkable_.data();
    while (measuring_ >= 0 && budget > 0) {
        const int k = measuring_;
        if (bucketCount_ == 0) {
            // Landmark k is measured: fold it into the distances to the nearest landmark, then
            // start the next one, or finish.
            for (std::size_t p = 0; p < nearestLandmark_.size(); ++p) {
                const std::uint16_t d = search_[p].landmark[k];
                if (d != LANDMARK_NONE &&
                    (nearestLandmark_[p] == LANDMARK_NONE || d < nearestLandmark_[p]))
                    nearestLandmark_[p] = d;
            }
            budget -=
                static_cast<int>(nearestLandmark_.size() / 8);  // this pass and the next reset
            if (k + 1 < LANDMARKS && ChooseLandmark(k + 1)) {
                measuring_ = k + 1;
            } else {
                measuring_ = -1;
                landmarksReady_ = true;
            }
            continue;
        }
        // The nearest unsettled node: the head of the first non-empty bucket.
        while (buckets_[bucketDistance_ % LANDMARK_BUCKETS] < 0)
            ++bucketDistance_;
        const int p = buckets_[bucketDistance_ % LANDMARK_BUCKETS];
        BucketUnlink(p, bucketDistance_);
        --budget;
        const std::uint32_t d = bucketDistance_;
        for (int dir = 0; dir < 8; ++dir) {
            const int m = p + DX[dir] + DZ[dir] * stride_;
            if (!walk[m])
                continue;
            if (dir >= 4 && !(walk[p + DX[dir]] && walk[p + DZ[dir] * stride_]))
                continue;
            const std::uint32_t step = dir >= 4 ? LANDMARK_DIAGONAL : LANDMARK_UNIT;
            const std::uint32_t nd = std::min<std::uint32_t>(d + step, LANDMARK_FAR);
            std::uint16_t& old = search_[m].landmark[k];
            if (old != LANDMARK_NONE && nd >= old)
                continue;
            if (old != LANDMARK_NONE)
                BucketUnlink(m, old);
            old = static_cast<std::uint16_t>(nd);
            BucketLink(m, nd);
        }
    }
}

}  // namespace hf
