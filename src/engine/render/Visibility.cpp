/*
 * Finds what a point can see by casting rays at the ends of the blocking segments and keeping the
 * nearest hit of each ray. Blockers are first moved relative to the origin and joined by the four
 * sides of a bounding square; the ray angles are then collected, sorted and turned into outline
 * points in that order. The other functions turn outlines into blockers, cut one polygon by
 * another and test points. They share no state, so each result depends on the arguments alone.
 */
#include "engine/render/Visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hf {

namespace {

constexpr float PI = 3.14159265358979f;

// Distance along the ray origin + t * (dx, dy) to segment s (relative to origin), or +inf.
float RayHit(float dx, float dy, const VisSegment& s) {
    // Solved with cross products. Ray (1, 0) against (2, -1)-(2, 1): e is (0, 2), denom is 2, t is
    // 4 / 2 = 2 and u is 1 / 2 = 0.5, a hit at distance 2 halfway along the segment.
    const float ex = s.b.x - s.a.x, ey = s.b.y - s.a.y;
    const float denom = dx * ey - dy * ex;
    if (std::fabs(denom) < 1e-12f)
        return std::numeric_limits<float>::infinity();
    // Solve t * d = a + u * e.
    const float t = (s.a.x * ey - s.a.y * ex) / denom;
    // The small slack on u below keeps a ray aimed at a corner from slipping between the two
    // segments that meet there.
    const float u = (s.a.x * dy - s.a.y * dx) / denom;
    // A blocker that touches the origin (a lamp on a wall's face or corner) does not stop the
    // rays that leave it: only hits a little way out count.
    if (t < 1e-4f || u < -1e-6f || u > 1.0f + 1e-6f)
        return std::numeric_limits<float>::infinity();
    return t;
}

}  // namespace

void AppendPolygonEdges(const std::vector<VisPoint>& polygon, std::vector<VisSegment>& out) {
    const std::size_t n = polygon.size();
    if (n < 2)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        const VisPoint a = polygon[i], b = polygon[(i + 1) % n];
        if (n == 2 && i == 1)
            break;  // a single segment, not a closed pair
        out.push_back({a, b});
    }
}

std::vector<VisPoint> ClipPolygonConvex(const std::vector<VisPoint>& polygon,
                                        const std::vector<VisPoint>& clip) {
    // Each clip edge cuts what the earlier edges left, and the loop stops once nothing remains. A
    // clip without vertices returns the polygon unchanged.
    std::vector<VisPoint> out = polygon;
    const std::size_t m = clip.size();
    for (std::size_t e = 0; e < m && !out.empty(); ++e) {
        const VisPoint a = clip[e], b = clip[(e + 1) % m];
        // Positive to the left of a to b, which is the inner side when clip runs
        // counter-clockwise.
        auto side = [&](VisPoint p) {
            return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        };
        std::vector<VisPoint> in = std::move(out);
        // A moved-from vector has unspecified contents, so it is emptied before refilling.
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const VisPoint p = in[i], q = in[(i + 1) % in.size()];
            const float sp = side(p), sq = side(q);
            if (sp >= 0)
                out.push_back(p);
            if ((sp >= 0) != (sq >= 0)) {
                // The signs differ, so the divisor is not zero. With sp = 1 and sq = -3, t is
                // 0.25, a quarter of the way from p to q.
                const float t = sp / (sp - sq);
                out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
    }
    return out;
}

bool PointInPolygon(VisPoint p, const std::vector<VisPoint>& poly) {
    bool inside = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const VisPoint a = poly[i], b = poly[j];
        // Counts the edges crossed to the right of p. The first test skips horizontal edges, which
        // keeps the division valid, and counts a vertex level with p for only one of two edges
        // passing through it.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

std::vector<VisPoint> ComputeVisibilityPolygon(VisPoint origin, float halfExtent,
                                               const std::vector<VisSegment>& blockers) {
    std::vector<VisPoint> result;
    // Written as a negation so that NaN is refused as well.
    if (!(halfExtent > 0.0f))
        return result;
    const float r = halfExtent;
    // Work relative to the origin; the square bounds every ray.
    std::vector<VisSegment> segs;
    segs.reserve(blockers.size() + 4);
    // The four sides must stay at indices 0 to 3, since the crossing loop below tells box from
    // blocker by index.
    segs.push_back({{-r, -r}, {r, -r}});
    segs.push_back({{r, -r}, {r, r}});
    segs.push_back({{r, r}, {-r, r}});
    segs.push_back({{-r, r}, {-r, -r}});
    for (const VisSegment& s : blockers) {
        VisSegment rel{{s.a.x - origin.x, s.a.y - origin.y}, {s.b.x - origin.x, s.b.y - origin.y}};
        // Skip segments wholly outside the square.
        if (std::max(rel.a.x, rel.b.x) < -r || std::min(rel.a.x, rel.b.x) > r ||
            std::max(rel.a.y, rel.b.y) < -r || std::min(rel.a.y, rel.b.y) > r) {
            continue;
        }
        segs.push_back(rel);
    }
    // Rays towards every endpoint inside the square, and just beside it on both sides.
    std::vector<float> angles;
    angles.reserve(segs.size() * 6);
    auto addEndpoint = [&](VisPoint p) {
        if (std::fabs(p.x) > r * 1.0001f || std::fabs(p.y) > r * 1.0001f)
            return;
        if (p.x * p.x + p.y * p.y < 1e-12f)
            return;
        const float a = std::atan2(p.y, p.x);
        // The middle ray meets the corner itself; its neighbours pass on either side and reach
        // whatever lies behind it.
        angles.push_back(a - 1e-4f);
        angles.push_back(a);
        angles.push_back(a + 1e-4f);
    };
    for (const VisSegment& s : segs) {
        addEndpoint(s.a);
        addEndpoint(s.b);
    }
    // Segments crossing the square's border add rays where they cross it.
    for (std::size_t i = 4; i < segs.size(); ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            const VisSegment& box = segs[k];
            const VisSegment& s = segs[i];
            const float ex = s.b.x - s.a.x, ey = s.b.y - s.a.y;
            const float fx = box.b.x - box.a.x, fy = box.b.y - box.a.y;
            const float den = ex * fy - ey * fx;
            if (std::fabs(den) < 1e-12f)
                continue;
            const float t = ((box.a.x - s.a.x) * fy - (box.a.y - s.a.y) * fx) / den;
            const float u = ((box.a.x - s.a.x) * ey - (box.a.y - s.a.y) * ex) / den;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
                addEndpoint({s.a.x + t * ex, s.a.y + t * ey});
            }
        }
    }
    // Angles nudged past the half turn wrap round, so PI + 0.0001 becomes about -3.1415 and sorts
    // at the start.
    for (float& a : angles) {
        if (a < -PI)
            a += 2 * PI;
        if (a > PI)
            a -= 2 * PI;
    }
    std::sort(angles.begin(), angles.end());
    result.reserve(angles.size());
    for (float a : angles) {
        const float dx = std::cos(a), dy = std::sin(a);
        float best = std::numeric_limits<float>::infinity();
        for (const VisSegment& s : segs)
            best = std::min(best, RayHit(dx, dy, s));
        if (!std::isfinite(best))
            continue;
        const VisPoint p{origin.x + dx * best, origin.y + dy * best};
        if (!result.empty()) {
            const VisPoint q = result.back();
            if (std::fabs(q.x - p.x) < 1e-5f && std::fabs(q.y - p.y) < 1e-5f)
                continue;
        }
        result.push_back(p);
    }
    // The list is a closed loop, so its last point may also repeat the first.
    if (result.size() > 1) {
        const VisPoint f = result.front(), l = result.back();
        if (std::fabs(f.x - l.x) < 1e-5f && std::fabs(f.y - l.y) < 1e-5f)
            result.pop_back();
    }
    return result;
}

}  // namespace hf
