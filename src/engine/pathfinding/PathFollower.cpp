/*
 * Walks an object along the points of its last search. Update first decides whether a new search
 * is due, then spends the frame's time on movement, so a fresh path is followed in the same frame.
 * SearchPath asks the seeker and TakePath copies the answer into points_, with index_ marking the
 * point walked to. Distances and movement use x and y alone; z stays as it was.
 */
#include "engine/pathfinding/PathFollower.h"

#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/pathfinding/Path.h"
#include "engine/pathfinding/PathSeeker.h"

namespace hf {

namespace {
// While the destination keeps moving, searches run at most this often (seconds).
constexpr float MIN_REPATH_INTERVAL = 0.1f;

// Takes the short way round, giving a result from -180 to 180: from 350 to 10 the difference -340
// becomes 20.
float DeltaAngle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    if (d < -180.0f)
        d += 360.0f;
    return d;
}
}  // namespace

void PathFollower::SetDestination(Vec3 destination) {
    if (destination == destination_)
        return;
    destination_ = destination;
    // Setting a non-finite x cancels a waiting search instead of asking for one.
    pending_ = HasDestination();
}

float PathFollower::remainingDistance() const {
    if (points_.empty())
        return 0.0f;
    Vec2 here = transform().position().XY();
    if (index_ >= points_.size())
        return Distance(here, points_.back().XY());
    float d = Distance(here, points_[index_].XY());
    for (std::size_t i = index_ + 1; i < points_.size(); ++i)
        d += Distance(points_[i - 1].XY(), points_[i].XY());
    return d;
}

bool PathFollower::reachedEndOfPath() const {
    // Until the waiting search has run, the points still belong to the old destination, so their
    // end must not count as arrival.
    if (pending_)
        return false;
    if (points_.empty())
        return true;
    return remainingDistance() <= endReachedDistance;
}

void PathFollower::Teleport(Vec3 position, bool clearPath) {
    Transform& t = transform();
    t.SetPosition({position.x, position.y, t.position().z});
    if (clearPath) {
        points_.clear();
        index_ = 0;
        failed_ = false;
        pending_ = HasDestination();
    }
}

PathSeeker* PathFollower::Seeker() {
    return gameObject().GetComponent<PathSeeker>();
}

void PathFollower::SearchPath() {
    // Both are reset before the search can fail, so a failed one is retried after repathRate and
    // not every frame.
    pending_ = false;
    sinceSearch_ = 0.0f;
    if (!HasDestination())
        return;
    searchedFor_ = destination_;
    PathSeeker* seeker = Seeker();
    if (!seeker) {
        points_.clear();
        failed_ = true;
        return;
    }
    TakePath(seeker->StartPath(transform().position(), destination_));
}

void PathFollower::TakePath(const Path& path) {
    points_.clear();
    index_ = 0;
    failed_ = !path.Found();
    if (failed_)
        return;
    points_.assign(path.vectorPath.begin(), path.vectorPath.end());
    // The first point is where the search started (this object, moved onto its node's cell).
    index_ = points_.size() > 1 ? 1 : 0;
}

void PathFollower::MoveAlong(float seconds) {
    if (points_.empty() || !canMove || isStopped || !(seconds > 0.0f) || !(speed > 0.0f))
        return;
    Transform& t = transform();
    Vec3 pos = t.position();
    Vec2 here = pos.XY();
    float budget = speed * seconds;
    Vec2 heading{};
    // One step may pass several points: a budget of 1.5 with points 1 and then 2 units apart
    // reaches the first and goes 0.5 toward the second.
    while (budget > 0.0f && index_ < points_.size()) {
        Vec2 target = points_[index_].XY();
        Vec2 d = target - here;
        float len = d.Length();
        // A point already reached gives no direction; the heading of the segment before it is
        // kept.
        if (len > 1e-6f)
            heading = d / len;
        if (len <= budget) {
            here = target;
            budget -= len;
            ++index_;
        } else {
            here += d * (budget / len);
            budget = 0.0f;
        }
    }
    if (index_ >= points_.size())
        index_ = points_.size();  // at the end; remainingDistance measures to the last point
    t.SetPosition({here.x, here.y, pos.z});
    if (enableRotation && heading.SqrLength() > 0.0f) {
        // atan2 measures from +x, so an object facing up needs 90 degrees less: a heading of (0,
        // 1) gives 0.
        float want =
            std::atan2(heading.y, heading.x) * RAD2DEG - (forward == Forward::Up ? 90.0f : 0.0f);
        float now = t.rotation();
        float delta = DeltaAngle(now, want);
        float step = rotationSpeed * seconds;
        // Snapping to the wanted angle once it is within one step keeps the turn from swinging
        // past it.
        t.SetRotation(std::fabs(delta) <= step ? want : now + (delta > 0 ? step : -step));
    }
}

void PathFollower::Update() {
    const float dt = gameObject().application().time.deltaTime;
    sinceSearch_ += dt;
    if (canSearch && HasDestination()) {
        bool due = sinceSearch_ >= repathRate;
        // A new destination is searched at once when there is nothing to follow, otherwise
        // at most every MIN_REPATH_INTERVAL while it keeps moving.
        if (pending_)
            due = due || points_.empty() || sinceSearch_ >= MIN_REPATH_INTERVAL;
        if (due)
            SearchPath();
    }
    MoveAlong(dt);
}

}  // namespace hf
