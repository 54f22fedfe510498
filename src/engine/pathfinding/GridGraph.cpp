#include "engine/pathfinding/GridGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace hf {

namespace {

constexpr int MAX_SIDE = 4096;

// Cosine and sine of an angle in degrees, exact at multiples of 90 so that axis-aligned
// grids stay exactly axis-aligned.
void CosSin(float degrees, float& c, float& s) {
    float turns = degrees / 90.0f;
    if (turns == std::floor(turns)) {
        int q = static_cast<int>(std::fmod(std::fmod(turns, 4.0f) + 4.0f, 4.0f));
        static constexpr float COS[4] = {1, 0, -1, 0};
        static constexpr float SIN[4] = {0, 1, 0, -1};
        c = COS[q];
        s = SIN[q];
        return;
    }
    float r = degrees * DEG2RAD;
    c = std::cos(r);
    s = std::sin(r);
}

// Rotates v by Euler angles in degrees: about z first, then x, then y.
Vec3 Rotate(Vec3 v, Vec3 euler) {
    float c, s;
    CosSin(euler.z, c, s);
    v = {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
    CosSin(euler.x, c, s);
    v = {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
    CosSin(euler.y, c, s);
    v = {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
    return v;
}

}  // namespace

void GridGraph::SetDimensions(int width, int depth, float nodeSize) {
    if (width < 1 || depth < 1 || width > MAX_SIDE || depth > MAX_SIDE) {
        throw std::invalid_argument("GridGraph::SetDimensions: width and depth must be 1.." +
                                    std::to_string(MAX_SIDE));
    }
    if (!(nodeSize > 0.0f) || !std::isfinite(nodeSize)) {
        throw std::invalid_argument("GridGraph::SetDimensions: node size must be > 0");
    }
    width_ = width;
    depth_ = depth;
    nodeSize_ = nodeSize;
}

void GridGraph::Scan(IGridCollisionTester* tester) {
    if (collision.heightCheck) {
        throw std::invalid_argument("GridGraph::Scan: height testing is not supported on 2D grids");
    }
    gridWidth_ = width_;
    gridDepth_ = depth_;
    gridNodeSize_ = nodeSize_;
    stride_ = gridWidth_ + 2;

    stepX3_ = Rotate({gridNodeSize_, 0, 0}, rotation);
    stepZ3_ = Rotate({0, 0, gridNodeSize_}, rotation);
    origin3_ = center + stepX3_ * (0.5f - gridWidth_ * 0.5f) + stepZ3_ * (0.5f - gridDepth_ * 0.5f);
    layout_ = GridLayout2D{origin3_.XY(), stepX3_.XY(), stepZ3_.XY(), gridWidth_, gridDepth_};
    auto axis = [](Vec2 v) { return (v.x == 0.0f) != (v.y == 0.0f); };
    axisAligned_ = axis(layout_.stepX) && axis(layout_.stepZ);

    radius_ = collision.diameter * gridNodeSize_ * 0.5f;
    mask_ = collision.mask;
    collisionCheck_ = collision.collisionCheck;

    const std::size_t padded = static_cast<std::size_t>(stride_) * (gridDepth_ + 2);
    const std::size_t count = static_cast<std::size_t>(gridWidth_) * gridDepth_;
    walkable_.assign(padded, 0);
    labels_.assign(padded, 0);
    search_.assign(padded, SearchNode{});
    landmarksReady_ = false;
    measuring_ = -1;
    restartLandmarks_ = false;
    openStamp_ = 0;
    floodStack_.clear();
    floodStack_.reserve(count);
    heap_.clear();
    heap_.reserve(count);
    blocked_.assign(count, 0);
    totalExpanded_ = 0;

    if (collisionCheck_ && tester) {
        tester->PrepareScan();
        tester->TestGrid(layout_, 0, 0, gridWidth_ - 1, gridDepth_ - 1, radius_, mask_,
                         blocked_.data());
    }
    rowWords_ = (stride_ + 63) / 64;
    colWords_ = (gridDepth_ + 2 + 63) / 64;
    rowBits_.assign(static_cast<std::size_t>(gridDepth_ + 2) * rowWords_, 0);
    colBits_.assign(static_cast<std::size_t>(stride_) * colWords_, 0);
    for (int z = 0; z < gridDepth_; ++z) {
        for (int x = 0; x < gridWidth_; ++x) {
            if (!blocked_[static_cast<std::size_t>(z) * gridWidth_ + x])
                SetCell(Padded(x, z), 1);
        }
    }
    labelsDirty_ = true;
    treesDirty_ = true;
    dynamic_.assign(padded, 0);
    dynamicCount_ = 0;
    hierarchy_.Reset();
    hierarchyStale_ = true;
}

void GridGraph::SetCell(int p, std::uint8_t value) {
    walkable_[p] = value;
    const int px = p % stride_, pz = p / stride_;
    std::uint64_t& row = rowBits_[static_cast<std::size_t>(pz) * rowWords_ + (px >> 6)];
    std::uint64_t& col = colBits_[static_cast<std::size_t>(px) * colWords_ + (pz >> 6)];
    const std::uint64_t rowBit = std::uint64_t{1} << (px & 63);
    const std::uint64_t colBit = std::uint64_t{1} << (pz & 63);
    if (value) {
        row |= rowBit;
        col |= colBit;
    } else {
        row &= ~rowBit;
        col &= ~colBit;
    }
    labelsDirty_ = true;
}

void GridGraph::SetWalkable(int x, int z, bool walkable) {
    if (!Contains(x, z))
        return;
    std::uint8_t value = walkable ? 1 : 0;
    if (walkable_[Padded(x, z)] != value) {
        SetCell(Padded(x, z), value);
        treesDirty_ = true;
        hierarchyStale_ = true;
    }
}

Vec3 GridGraph::NodePosition(int x, int z) const {
    return origin3_ + stepX3_ * static_cast<float>(x) + stepZ3_ * static_cast<float>(z);
}

void GridGraph::WorldToGrid(Vec3 point, float& u, float& v) const {
    // The steps are orthogonal and each nodeSize long.
    Vec3 d = point - origin3_;
    float inv = 1.0f / (gridNodeSize_ * gridNodeSize_);
    u = d.Dot(stepX3_) * inv;
    v = d.Dot(stepZ3_) * inv;
}

GridGraph::Nearest GridGraph::GetNearest(Vec3 point, bool walkableOnly) const {
    Nearest result;
    if (!IsScanned())
        return result;
    float u, v;
    WorldToGrid(point, u, v);
    if (!std::isfinite(u) || !std::isfinite(v))
        return result;
    const float qu = Clamp(u, 0.0f, static_cast<float>(gridWidth_ - 1));
    const float qv = Clamp(v, 0.0f, static_cast<float>(gridDepth_ - 1));
    const float outside2 = (u - qu) * (u - qu) + (v - qv) * (v - qv);
    const int cx = static_cast<int>(std::lround(qu));
    const int cz = static_cast<int>(std::lround(qv));

    float best = std::numeric_limits<float>::infinity();
    int bx = -1, bz = -1;
    auto consider = [&](int x, int z) {
        if (!Contains(x, z))
            return;
        if (walkableOnly && walkable_[Padded(x, z)] == 0)
            return;
        float du = static_cast<float>(x) - u, dv = static_cast<float>(z) - v;
        float d2 = du * du + dv * dv;
        if (d2 < best) {
            best = d2;
            bx = x;
            bz = z;
        }
    };
    const int maxRing = std::max(gridWidth_, gridDepth_);
    for (int r = 0; r <= maxRing; ++r) {
        if (r > 0) {
            // Every node of ring r is at least r - 0.5 nodes from the clamped point, and the
            // point lies beyond that by its distance outside the grid (the clamp is a projection).
            float lower = static_cast<float>(r) - 0.5f;
            if (outside2 + lower * lower >= best)
                break;
        }
        if (r == 0) {
            consider(cx, cz);
            continue;
        }
        if (cx - r < 0 && cz - r < 0 && cx + r >= gridWidth_ && cz + r >= gridDepth_)
            break;
        for (int x = std::max(cx - r, 0); x <= std::min(cx + r, gridWidth_ - 1); ++x) {
            consider(x, cz - r);
            consider(x, cz + r);
        }
        for (int z = std::max(cz - r + 1, 0); z <= std::min(cz + r - 1, gridDepth_ - 1); ++z) {
            consider(cx - r, z);
            consider(cx + r, z);
        }
    }
    if (bx < 0)
        return result;
    result.x = bx;
    result.z = bz;
    result.index = bz * gridWidth_ + bx;
    result.distance = std::sqrt(best) * gridNodeSize_;
    return result;
}

int GridGraph::Update(const GraphUpdate& update, IGridCollisionTester* tester) {
    if (!IsScanned())
        return 0;
    const Vec2 lo = update.bounds.Min(), hi = update.bounds.Max();
    // Node-space box of the world box's corners.
    float umin = std::numeric_limits<float>::infinity(), vmin = umin;
    float umax = -umin, vmax = -umin;
    for (Vec2 corner : {lo, hi, Vec2{lo.x, hi.y}, Vec2{hi.x, lo.y}}) {
        float u, v;
        WorldToGrid(Vec3{corner.x, corner.y, center.z}, u, v);
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
    }
    if (!std::isfinite(umin) || !std::isfinite(umax) || !std::isfinite(vmin) ||
        !std::isfinite(vmax)) {
        return 0;
    }
    // A range that holds no node centre shrinks to the line nearest the box's middle.
    auto range = [](float a, float b, int count, int& first, int& last, bool& thin) {
        // Centres on the box's edge count as inside, also when rounding moved them a hair.
        constexpr float EDGE = 1e-3f;
        first = static_cast<int>(std::ceil(a - EDGE));
        last = static_cast<int>(std::floor(b + EDGE));
        thin = first > last;
        if (thin)
            first = last = static_cast<int>(std::lround((a + b) * 0.5f));
        if (last < 0 || first >= count)
            return false;
        first = std::max(first, 0);
        last = std::min(last, count - 1);
        return true;
    };
    int x0, x1, z0, z1;
    bool thinX, thinZ;
    if (!range(umin, umax, gridWidth_, x0, x1, thinX) ||
        !range(vmin, vmax, gridDepth_, z0, z1, thinZ)) {
        return 0;
    }
    const bool exact = !axisAligned_ && !thinX && !thinZ;
    const Bounds2 box = update.bounds;
    auto inside = [&](int x, int z) { return !exact || box.Contains(NodePosition(x, z).XY()); };

    if (update.updatePhysics) {
        if (collisionCheck_ && tester) {
            tester->TestGrid(layout_, x0, z0, x1, z1, radius_, mask_, blocked_.data());
        } else {
            for (int z = z0; z <= z1; ++z)
                std::fill_n(blocked_.begin() + static_cast<std::ptrdiff_t>(z) * gridWidth_ + x0,
                            x1 - x0 + 1, std::uint8_t{0});
        }
    }
    // The walkability before, for bringing the dead-end trees up to date afterwards.
    const bool keepTrees = !treesDirty_;
    const int bw = x1 - x0 + 1;
    if (keepTrees) {
        updateOld_.resize(static_cast<std::size_t>(bw) * (z1 - z0 + 1));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                updateOld_[static_cast<std::size_t>(z - z0) * bw + (x - x0)] =
                    walkable_[Padded(x, z)];
    }
    // A box the size of a door marks its nodes dynamic: the hierarchy keeps them at its top
    // from now on, so that the door closes and opens without rebuilding it.
    const bool doorSized = bw * (z1 - z0 + 1) <= MAX_DOOR_NODES;
    int touched = 0;
    bool changed = false;
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            if (!inside(x, z))
                continue;
            ++touched;
            const int p = Padded(x, z);
            if (doorSized && !dynamic_[p]) {
                dynamic_[p] = 1;
                ++dynamicCount_;
                hierarchyStale_ = true;
            }
            std::uint8_t value = walkable_[p];
            if (update.updatePhysics) {
                value = blocked_[static_cast<std::size_t>(z) * gridWidth_ + x] ? 0 : 1;
            }
            if (update.modifyWalkability)
                value = update.setWalkability ? 1 : 0;
            if (value != walkable_[p]) {
                SetCell(p, value);
                changed = true;
                if (value && !treesDirty_ && !measuredWalkable_[p]) {
                    // A way the landmark distances do not know: measure them again.
                    measuredWalkable_[p] = 1;
                    landmarksReady_ = false;
                    restartLandmarks_ = true;
                }
            }
        }
    }
    if (keepTrees && changed)
        UpdateTrees(x0, z0, x1, z1, updateOld_);
    if (changed && !doorSized) {
        // More than a door changed: the grid itself did, and the hierarchy is built again.
        hierarchyStale_ = true;
    }
    if (dynamicCount_ > MAX_DYNAMIC_NODES) {
        // Rather than a core that grows over the whole grid, build afresh with none.
        std::fill(dynamic_.begin(), dynamic_.end(), std::uint8_t{0});
        dynamicCount_ = 0;
        hierarchyStale_ = true;
    }
    return touched;
}

void GridGraph::EnsureLabels() {
    if (!labelsDirty_)
        return;
    labelsDirty_ = false;
    std::fill(labels_.begin(), labels_.end(), 0u);
    // Diagonal moves need a walkable straight neighbour whichever corner rule applies, so the
    // areas connected by straight moves are exactly the connected areas.
    const int offsets[4] = {1, -1, stride_, -stride_};
    std::uint32_t next = 0;
    for (int z = 0; z < gridDepth_; ++z) {
        for (int x = 0; x < gridWidth_; ++x) {
            int p = Padded(x, z);
            if (!walkable_[p] || labels_[p])
                continue;
            ++next;
            labels_[p] = next;
            floodStack_.clear();
            floodStack_.push_back(p);
            while (!floodStack_.empty()) {
                int n = floodStack_.back();
                floodStack_.pop_back();
                for (int off : offsets) {
                    int m = n + off;
                    if (walkable_[m] && !labels_[m]) {
                        labels_[m] = next;
                        floodStack_.push_back(m);
                    }
                }
            }
        }
    }
}

bool GridGraph::AreConnected(int a, int b) {
    if (!IsScanned() || a < 0 || b < 0 || a >= NodeCount() || b >= NodeCount())
        return false;
    EnsureLabels();
    int pa = Padded(a % gridWidth_, a / gridWidth_), pb = Padded(b % gridWidth_, b / gridWidth_);
    return labels_[pa] != 0 && labels_[pa] == labels_[pb];
}

bool GridGraph::FindPath(int start, int goal, Path& path) {
    path.Clear();
    if (!IsScanned() || start < 0 || goal < 0 || start >= NodeCount() || goal >= NodeCount()) {
        path.status = Path::Status::NoStartNode;
        return false;
    }
    const int gx = goal % gridWidth_, gz = goal / gridWidth_;
    const int s = Padded(start % gridWidth_, start / gridWidth_);
    const int t = Padded(gx, gz);
    if (!walkable_[s]) {
        path.status = Path::Status::NoStartNode;
        return false;
    }
    if (!walkable_[t]) {
        path.status = Path::Status::NoEndNode;
        return false;
    }
    // Known areas answer "no way" at once. After an edit they are stale, and rebuilding them
    // costs more than most searches, so they are rebuilt only after a search found no way.
    if (!labelsDirty_ && labels_[s] != labels_[t]) {
        path.status = Path::Status::Unreachable;
        return false;
    }

    const bool jump = useJumpPoints && neighbours == GridNeighbours::Eight && !cutCorners;
    if (jump && useHierarchy && NodeCount() >= hierarchyMinNodes &&
        NodeCount() <= MAX_HIERARCHY_NODES) {
        // The hierarchy answers once built; it is built a slice per search meanwhile, and
        // the jump-point search answers until then.
        if (hierarchyStale_) {
            hierarchyStale_ = false;
            hierarchy_.Start(walkable_.data(), dynamic_.data(), stride_, gridDepth_ + 2);
        }
        if (hierarchy_.Ready() || hierarchy_.Advance(HIERARCHY_BUDGET))
            return FindPathHierarchy(s, t, path);
    }
    return jump ? FindPathJumpPoints(s, t, path) : FindPathAStar(s, t, path);
}

bool GridGraph::FindPathHierarchy(int s, int t, Path& path) {
    int settled = 0;
    const bool found = hierarchy_.Search(s, t, walkable_.data(), path.nodes, settled);
    path.nodesExpanded = settled;
    path.nodesScanned = settled;
    totalExpanded_ += static_cast<std::uint64_t>(settled);
    if (!found) {
        path.nodes.clear();
        EnsureLabels();
        path.status = Path::Status::Unreachable;
        return false;
    }
    StraightenWay(path.nodes);
    FinishPath(path);
    return true;
}

void GridGraph::StraightenWay(std::vector<int>& way) const {
    const int n = static_cast<int>(way.size());
    const int stride = stride_;
    const std::uint8_t* walk = walkable_.data();
    auto isDiagonal = [&](int step) {
        return step != 1 && step != -1 && step != stride && step != -stride;
    };
    // The straight parts of a diagonal step.
    auto along = [&](int diagonal, int& x, int& z) {
        z = diagonal > stride / 2 ? stride : -stride;
        x = diagonal - z;
    };
    // True when the steps from `from` (count of `first`, then count of `second`) stay on
    // walkable nodes without cutting a corner.
    auto walkable = [&](int from, int first, int firstCount, int second, int secondCount) {
        int p = from;
        for (int k = 0; k < firstCount + secondCount; ++k) {
            const int step = k < firstCount ? first : second;
            if (isDiagonal(step)) {
                int x, z;
                along(step, x, z);
                if (!walk[p + x] || !walk[p + z])
                    return false;
            }
            p += step;
            if (!walk[p])
                return false;
        }
        return true;
    };
    int i = 0;
    while (i + 1 < n) {
        const int a = way[i + 1] - way[i];
        int j = i + 1;
        while (j + 1 < n && way[j + 1] - way[j] == a)
            ++j;
        if (j + 1 >= n) {
            break;
        }
        const int b = way[j + 1] - way[j];
        const int diagonal = isDiagonal(a) ? a : b, straight = isDiagonal(a) ? b : a;
        int x = 0, z = 0;
        if (isDiagonal(diagonal) && !isDiagonal(straight))
            along(diagonal, x, z);
        if (straight == 0 || (straight != x && straight != z)) {
            i = j;  // two moves that do not mix: nothing to reorder here
            continue;
        }
        // The stretch [i, end] that uses these two moves only.
        int end = j;
        int diagonals = 0, straights = 0;
        for (int k = i; k < n - 1; ++k) {
            const int step = way[k + 1] - way[k];
            if (step != diagonal && step != straight)
                break;
            ++(step == diagonal ? diagonals : straights);
            end = k + 1;
        }
        // Diagonals first where the nodes allow, else straights first.
        int first = diagonal, second = straight, firstCount = diagonals, secondCount = straights;
        if (!walkable(way[i], first, firstCount, second, secondCount)) {
            std::swap(first, second);
            std::swap(firstCount, secondCount);
        }
        if (walkable(way[i], first, firstCount, second, secondCount)) {
            int p = way[i];
            for (int k = 0; k < firstCount + secondCount; ++k) {
                p += k < firstCount ? first : second;
                way[i + 1 + k] = p;
            }
        }
        i = end;
    }
}

bool GridGraph::FindPathAStar(int s, int t, Path& path) {
    if (openStamp_ >= std::numeric_limits<std::uint32_t>::max() - 4) {
        for (SearchNode& node : search_)
            node.stamp = 0;
        openStamp_ = 0;
    }
    openStamp_ += 2;
    const SearchStats stats = SearchAStar(s, t);
    path.nodesExpanded = stats.expanded;
    path.nodesScanned = stats.scanned;
    totalExpanded_ += static_cast<std::uint64_t>(stats.expanded);
    if (!stats.found) {
        EnsureLabels();
        path.status = Path::Status::Unreachable;
        return false;
    }
    AppendSearchedWay(s, t, path);
    FinishPath(path);
    return true;
}

bool GridGraph::FindPathJumpPoints(int s, int t, Path& path) {
    EnsureTrees();
    if (restartLandmarks_) {
        restartLandmarks_ = false;
        StartLandmarks();
    }
    if (measuring_ >= 0)
        AdvanceLandmarks(LANDMARK_BUDGET);
    // Climb from both ends towards their tops, a step each in turn, marking the way: the first
    // node one climb finds marked by the other is the lowest node their ways share.
    const std::uint32_t markS = NextMark(), markT = NextMark();
    climbA_.clear();
    climbB_.clear();
    int a = s, b = t, meet = -1;
    climbA_.push_back(a);
    marks_[a] = markS;
    if (marks_[b] == markS) {
        meet = b;
    } else {
        climbB_.push_back(b);
        marks_[b] = markT;
    }
    while (meet < 0 && !(AtTreeTop(a) && AtTreeTop(b))) {
        if (!AtTreeTop(a)) {
            a = treeParent_[a];
            if (marks_[a] == markT) {
                meet = a;
                break;
            }
            climbA_.push_back(a);
            marks_[a] = markS;
        }
        if (!AtTreeTop(b)) {
            b = treeParent_[b];
            if (marks_[b] == markS) {
                meet = b;
                break;
            }
            climbB_.push_back(b);
            marks_[b] = markT;
        }
    }
    // path.nodes holds padded indices until FinishPath.
    if (meet >= 0) {
        // One tree: up from s to the meeting node, then down to t.
        for (const int p : climbA_) {
            path.nodes.push_back(p);
            if (p == meet)
                break;
        }
        if (path.nodes.back() != meet)
            path.nodes.push_back(meet);
        const auto down = std::find(climbB_.begin(), climbB_.end(), meet);
        for (auto it = down; it != climbB_.begin();)
            path.nodes.push_back(*--it);
        FinishPath(path);
        return true;
    }
    const int cs = climbA_.back(), ct = climbB_.back();
    if (!core_[cs] || !core_[ct]) {
        // A tree standing alone holds one end only: the other end is elsewhere.
        EnsureLabels();
        path.status = Path::Status::Unreachable;
        return false;
    }
    if (openStamp_ >= std::numeric_limits<std::uint32_t>::max() - 4) {
        for (SearchNode& node : search_)
            node.stamp = 0;
        openStamp_ = 0;
    }
    openStamp_ += 2;
    const SearchStats stats = SearchJumpPoints(cs, ct);
    path.nodesExpanded = stats.expanded;
    path.nodesScanned = stats.scanned;
    totalExpanded_ += static_cast<std::uint64_t>(stats.expanded);
    if (!stats.found) {
        EnsureLabels();
        path.status = Path::Status::Unreachable;
        return false;
    }
    path.nodes.insert(path.nodes.end(), climbA_.begin(), climbA_.end() - 1);
    AppendSearchedWay(cs, ct, path);
    path.nodes.insert(path.nodes.end(), climbB_.rbegin() + 1, climbB_.rend());
    FinishPath(path);
    return true;
}

void GridGraph::AppendSearchedWay(int s, int t, Path& path) {
    // Parents link jump points (or neighbours); each link is a straight or diagonal line,
    // walked back node by node, then turned around.
    const std::size_t first = path.nodes.size();
    for (int c = t;;) {
        path.nodes.push_back(c);
        if (c == s)
            break;
        const SearchNode& node = search_[c];
        const int p = node.parent;
        // The unit step from p towards c: the jump's direction, or (plain A*, whose links are
        // single steps) the difference itself.
        const int step =
            (node.dirX != 0 || node.dirZ != 0) ? node.dirX + node.dirZ * stride_ : c - p;
        for (int m = c - step; m != p; m -= step)
            path.nodes.push_back(m);
        c = p;
    }
    std::reverse(path.nodes.begin() + static_cast<std::ptrdiff_t>(first), path.nodes.end());
}

void GridGraph::FinishPath(Path& path) {
    // Padded indices to node indices and positions, following the steps from the first node
    // (one division for the whole way).
    int straight = 0, diagonal = 0;
    int previous = path.nodes.front();
    int x = previous % stride_ - 1, z = previous / stride_ - 1;
    for (int& n : path.nodes) {
        const int delta = n - previous;
        const int dz = delta > stride_ / 2 ? 1 : (delta < -(stride_ / 2) ? -1 : 0);
        const int dx = delta - dz * stride_;
        if (dx != 0 || dz != 0)
            ++((dx != 0 && dz != 0) ? diagonal : straight);
        x += dx;
        z += dz;
        previous = n;
        n = z * gridWidth_ + x;
        path.vectorPath.push_back(NodePosition(x, z));
    }
    const double units = straight + 1.41421356237309505 * diagonal;
    path.cost = static_cast<float>(units * gridNodeSize_);
    path.length = path.cost;
    path.status = Path::Status::Found;
}

}  // namespace hf
