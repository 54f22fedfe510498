#pragma once
// Visibility polygons: the area a point light reaches among blocking segments.
#include <vector>

namespace hf {

// A point in world units (kept separate from the engine's vectors so this geometry stands alone).
struct VisPoint {
    float x = 0, y = 0;
};

// A blocking segment from a to b.
struct VisSegment {
    VisPoint a, b;
};

// The region visible from `origin` within the square of half-size `halfExtent` around it, given
// blocking segments; vertices in counter-clockwise order, each on a blocker or the square's
// border. Empty when halfExtent <= 0. A fan of triangles (origin, v[i], v[i+1]) covers it.
std::vector<VisPoint> ComputeVisibilityPolygon(VisPoint origin, float halfExtent,
                                               const std::vector<VisSegment>& blockers);

// Appends the edges of a closed polygon (the last vertex joins the first) to `out`.
void AppendPolygonEdges(const std::vector<VisPoint>& polygon, std::vector<VisSegment>& out);

// The part of `polygon` inside the convex polygon `clip` (counter-clockwise), by
// Sutherland-Hodgman; empty when they do not overlap.
std::vector<VisPoint> ClipPolygonConvex(const std::vector<VisPoint>& polygon,
                                        const std::vector<VisPoint>& clip);

// True when p lies inside the closed polygon (even-odd rule).
bool PointInPolygon(VisPoint p, const std::vector<VisPoint>& polygon);

}  // namespace hf
