// Moves its object along paths from the PathSeeker on the same object toward a destination
// at a set speed, searching again as the destination moves.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace hf {

class PathSeeker;
struct Path;

// Moves the transform directly in Update (a kinematic rigid body follows it). With no path
// to follow (none asked for, or the search found no way) it stands still and reports that it
// reached the end of its path, so waiting callers do not wait forever.
class PathFollower : public Component {
public:
    // Speed along the path in world units per second (>= 0).
    float speed = 3.0f;
    // Movement is allowed; when false the follower keeps its path but does not move.
    bool canMove = true;
    // Movement is paused; the path and the remaining distance stay.
    bool isStopped = false;
    // Search again when the destination moves and every repathRate seconds.
    bool canSearch = true;
    // Seconds between searches toward an unchanged destination (> 0).
    float repathRate = 0.5f;
    // The end of the path counts as reached within this distance, world units.
    float endReachedDistance = 0.05f;
    // Turns the object so that its forward axis points along the way.
    bool enableRotation = true;
    // Degrees per second of turning.
    float rotationSpeed = 720.0f;
    // The object axis that points forward: up (+y) or right (+x).
    enum class Forward { Up, Right } forward = Forward::Up;

    // Where to go; a point at infinity (the initial value) means nowhere.
    Vec3 destination() const { return destination_; }
    // Sets where to go; a new search runs in the next Update (at most every 0.1 s while the
    // destination keeps moving).
    void SetDestination(Vec3 destination);
    // True when a destination is set.
    bool HasDestination() const { return std::isfinite(destination_.x); }

    // Distance left along the path in world units; 0 without a path.
    float remainingDistance() const;
    // True when the end of the current path is within endReachedDistance, or there is no
    // path to follow.
    bool reachedEndOfPath() const;
    // True while a path is held.
    bool hasPath() const { return !points_.empty(); }
    // True when the destination changed and the search has not run yet.
    bool pathPending() const { return pending_; }
    // True when the last search found no way.
    bool lastSearchFailed() const { return failed_; }

    // Moves the object to position now; clearPath drops the current path (a new search runs
    // next Update when there is a destination).
    void Teleport(Vec3 position, bool clearPath = true);
    // Searches from the current position to the destination now.
    void SearchPath();
    // Advances along the path by seconds of movement (Update calls it with the frame time).
    void MoveAlong(float seconds);

    void Update() override;

private:
    PathSeeker* Seeker();
    void TakePath(const Path& path);

    Vec3 destination_{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    // The path's points (kept between searches so that repaths do not allocate);
    // index_ is the point being walked to, 1 <= index_ <= points_.size() while a path is held.
    std::vector<Vec3> points_;
    std::size_t index_ = 0;
    bool pending_ = false;
    bool failed_ = false;
    float sinceSearch_ = 0.0f;  // seconds since the last search
    Vec3 searchedFor_;          // destination of the last search
};

}  // namespace hf
