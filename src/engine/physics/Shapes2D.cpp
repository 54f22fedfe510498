// Geometry of the four collider shapes in their object's local space.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"

namespace hf {

namespace {

constexpr std::size_t MAX_PIECE = 8;  // Box2D's vertex limit per convex polygon

// Shoelace sum: positive for a counter-clockwise ring, negative for a clockwise one. The unit
// square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1; reversed it gives -1.
float SignedArea(const std::vector<Vec2>& p) {
    float a = 0.0f;
    for (std::size_t i = 0; i < p.size(); ++i)
        a += p[i].Cross(p[(i + 1) % p.size()]);
    return 0.5f * a;
}

// Expects counter-clockwise order, because a right turn counts as a dent. Straight corners (cross
// product 0) pass.
bool IsConvex(const std::vector<Vec2>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        Vec2 a = p[i], b = p[(i + 1) % p.size()], c = p[(i + 2) % p.size()];
        if ((b - a).Cross(c - b) < 0.0f)
            return false;
    }
    return true;
}

// For a counter-clockwise triangle; points on its border count as inside, so a vertex merely
// touching a candidate ear also blocks it.
bool InTriangle(Vec2 q, Vec2 a, Vec2 b, Vec2 c) {
    return (b - a).Cross(q - a) >= 0.0f && (c - b).Cross(q - b) >= 0.0f &&
           (a - c).Cross(q - c) >= 0.0f;
}

// Splits a simple polygon into convex pieces: the polygon itself when convex and small
// enough, otherwise triangles by ear clipping. Self-intersecting input yields what the
// clipping finds (possibly fewer triangles).
void Decompose(const std::vector<Vec2>& p, std::vector<std::vector<Vec2>>& out) {
    // Drop repeated points.
    std::vector<Vec2> clean;
    for (Vec2 v : p) {
        // Squared distance, so points within 1e-6 units of the last kept one are dropped.
        if (clean.empty() || (v - clean.back()).SqrLength() > 1e-12f)
            clean.push_back(v);
    }
    // The ring closes implicitly; a last point repeating the first would add a zero-length edge.
    while (clean.size() > 1 && (clean.front() - clean.back()).SqrLength() <= 1e-12f)
        clean.pop_back();
    // A NaN or infinite coordinate makes the area non-finite, so this one test covers all points;
    // out then stays without pieces.
    if (clean.size() < 3 || !std::isfinite(SignedArea(clean)))
        return;
    // The convexity test and the ear test below both rely on counter-clockwise order.
    if (SignedArea(clean) < 0.0f)
        std::reverse(clean.begin(), clean.end());
    if (clean.size() <= MAX_PIECE && IsConvex(clean)) {
        out.push_back(std::move(clean));
        return;
    }
    std::vector<Vec2> ring = std::move(clean);
    // Each pass removes one vertex or returns, so n - 3 passes are enough; the guard is a generous
    // bound, 108 for a ring of 10 that needs 7.
    std::size_t guard = ring.size() * ring.size() + 8;
    while (ring.size() > 3 && guard-- > 0) {
        bool clipped = false;
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
            if ((b - a).Cross(c - b) <= 0.0f)
                continue;  // reflex or straight corner
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + 1) % n || k == (i + n - 1) % n)
                    continue;
                empty = !InTriangle(ring[k], a, b, c);
            }
            if (!empty)
                continue;
            out.push_back({a, b, c});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            // The erase shifted the indices, so the search restarts on the smaller ring.
            break;
        }
        if (!clipped)
            return;
    }
    // The remaining triangle gets the same orientation demand as the ears; a flat one adds
    // nothing.
    if (ring.size() == 3 && SignedArea(ring) > 0.0f)
        out.push_back(ring);
}

}  // namespace

void BoxCollider2D::SetSize(Vec2 size) {
    size_ = size;
    MarkDirty();
}

void BoxCollider2D::BuildShape(LocalShape& shape) const {
    shape.kind = LocalShape::Kind::Polygon;
    // Written as a negated comparison so that NaN, too, leaves the shape without pieces.
    if (!(size_.x > 0.0f) || !(size_.y > 0.0f))
        return;
    Vec2 h = size_ * 0.5f, o = offset();
    shape.pieces.push_back(
        {o + Vec2{-h.x, -h.y}, o + Vec2{h.x, -h.y}, o + Vec2{h.x, h.y}, o + Vec2{-h.x, h.y}});
}

void CircleCollider2D::SetRadius(float radius) {
    radius_ = radius;
    MarkDirty();
}

void CircleCollider2D::BuildShape(LocalShape& shape) const {
    shape.kind = LocalShape::Kind::Circle;
    shape.radius = radius_;
    // The single point is the centre; without a positive radius there is no piece.
    if (radius_ > 0.0f)
        shape.pieces.push_back({offset()});
}

void EdgeCollider2D::SetPoints(std::vector<Vec2> points) {
    points_ = std::move(points);
    MarkDirty();
}

void EdgeCollider2D::BuildShape(LocalShape& shape) const {
    shape.kind = LocalShape::Kind::Edges;
    if (points_.size() < 2)
        return;
    std::vector<Vec2> chain;
    chain.reserve(points_.size());
    for (Vec2 p : points_)
        chain.push_back(p + offset());
    // The whole chain is one open piece, with no splitting at MAX_PIECE.
    shape.pieces.push_back(std::move(chain));
}

void PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
    points_ = std::move(points);
    MarkDirty();
}

void PolygonCollider2D::BuildShape(LocalShape& shape) const {
    shape.kind = LocalShape::Kind::Polygon;
    std::vector<Vec2> moved;
    moved.reserve(points_.size());
    for (Vec2 p : points_)
        moved.push_back(p + offset());
    // Fewer than three distinct points leave the shape without pieces.
    Decompose(moved, shape.pieces);
}

}  // namespace hf
