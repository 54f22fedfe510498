#include "engine/render/SoftwareLightMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <SDL2/SDL.h>

namespace hf {

namespace {

// Insertion sort: a row's crossings and span ends are a handful.
template <class It, class Less>
void SortSmall(It first, It last, Less less) {
    if (last - first > 32) {
        std::sort(first, last, less);
        return;
    }
    for (It i = first; i != last; ++i) {
        auto value = *i;
        It j = i;
        for (; j != first && less(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

}  // namespace

bool SoftwareLightMap::Supports(const SDL_Surface* s) {
    if (!s || !s->format || SDL_BYTEORDER != SDL_LIL_ENDIAN)
        return false;
    const Uint32 f = s->format->format;
    return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
}

void SoftwareLightMap::Begin(int w, int h, Color ambient) {
    width = std::max(1, w);
    height = std::max(1, h);
    light.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const std::uint32_t a[3] = {ambient.R8(), ambient.G8(), ambient.B8()};
    for (std::size_t i = 0; i < light.size(); i += 3) {
        light[i] = a[0];
        light[i + 1] = a[1];
        light[i + 2] = a[2];
    }
}

void SoftwareLightMap::DarkenOutside(const std::vector<std::vector<VisPoint>>& areas, Rgba8 cap,
                                     float factor) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    seen.assign(cells, 0);
    for (const auto& poly : areas) {
        const std::size_t n = poly.size();
        if (n < 3)
            continue;
        float lo = poly[0].y, hi = poly[0].y;
        for (const VisPoint& p : poly) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
        const int y0 = std::max(0, static_cast<int>(std::floor(lo)));
        const int y1 = std::min(height - 1, static_cast<int>(std::ceil(hi)));
        for (int y = y0; y <= y1; ++y) {
            const float cy = static_cast<float>(y) + 0.5f;
            seenCrossings.clear();
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const VisPoint a = poly[j], b = poly[i];
                if ((a.y <= cy) == (b.y <= cy))
                    continue;
                seenCrossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            SortSmall(seenCrossings.begin(), seenCrossings.end(),
                      [](float l, float r) { return l < r; });
            std::uint8_t* row = &seen[static_cast<std::size_t>(y) * width];
            for (std::size_t k = 0; k + 1 < seenCrossings.size(); k += 2) {
                // Cells whose centre lies inside [from, to).
                const int from = std::max(0, static_cast<int>(std::ceil(seenCrossings[k] - 0.5f)));
                const int to =
                    std::min(width, static_cast<int>(std::ceil(seenCrossings[k + 1] - 0.5f)));
                if (to > from)
                    std::memset(row + from, 1, static_cast<std::size_t>(to - from));
            }
        }
    }
    const float f = std::clamp(factor, 0.0f, 1.0f);
    const std::uint32_t limit[3] = {static_cast<std::uint32_t>(std::lround(cap.r * f)),
                                    static_cast<std::uint32_t>(std::lround(cap.g * f)),
                                    static_cast<std::uint32_t>(std::lround(cap.b * f))};
    for (std::size_t c = 0; c < cells; ++c) {
        if (seen[c] != 0)
            continue;
        std::uint32_t* l = &light[c * 3];
        for (int k = 0; k < 3; ++k)
            l[k] = std::min(l[k], limit[k]);
    }
}

Rgba8 SoftwareLightMap::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    auto sat = [](std::uint32_t v) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
    };
    return {sat(light[i]), sat(light[i + 1]), sat(light[i + 2]), 255};
}

const SoftwareLightMap::Premultiplied& SoftwareLightMap::PremultipliedOf(const Sprite& sp) {
    for (const Premultiplied& p : premultiplied) {
        if (p.image == sp.pixels.get() && p.x == sp.x && p.y == sp.y && p.w == sp.w && p.h == sp.h)
            return p;
    }
    Premultiplied p{sp.pixels.get(), sp.x, sp.y, sp.w, sp.h, {}};
    p.rgb.resize(static_cast<std::size_t>(sp.w) * sp.h * 3);
    for (int y = 0; y < sp.h; ++y) {
        for (int x = 0; x < sp.w; ++x) {
            const Rgba8 c = sp.pixels->At(sp.x + x, sp.y + y);
            const std::size_t i = (static_cast<std::size_t>(y) * sp.w + x) * 3;
            p.rgb[i] = static_cast<std::uint8_t>(c.r * c.a / 255);
            p.rgb[i + 1] = static_cast<std::uint8_t>(c.g * c.a / 255);
            p.rgb[i + 2] = static_cast<std::uint8_t>(c.b * c.a / 255);
        }
    }
    premultiplied.push_back(std::move(p));
    return premultiplied.back();
}

// m: the affine map from cell centre (x + 0.5, y + 0.5) to texel (u, v): u = m0 x + m1 y + m2,
// v = m3 x + m4 y + m5. col: the colour as 0..256 factors.
void SoftwareLightMap::AddSpan(int row, int x0, int x1, const Premultiplied& pm, const double* m,
                               const int* col) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    if (x0 >= x1 || row < 0 || row >= height)
        return;
    const double cy = row + 0.5;
    // Narrow [x0, x1) to the cells whose texel lies inside the picture: 0 <= u < w, 0 <= v < h.
    auto narrow = [&](double base, double step, double limit) {
        // base + step * (x + 0.5) in [0, limit)
        if (std::fabs(step) < 1e-12) {
            if (base < 0 || base >= limit)
                x1 = x0;
            return;
        }
        double lo = (0 - base) / step - 0.5, hi = (limit - base) / step - 0.5;
        if (step < 0)
            std::swap(lo, hi);
        x0 = std::max(x0, static_cast<int>(std::ceil(lo + 1e-9)));
        x1 = std::min(x1, static_cast<int>(std::ceil(hi - 1e-9)));
    };
    narrow(m[1] * cy + m[2], m[0], pm.w);
    narrow(m[4] * cy + m[5], m[3], pm.h);
    if (x0 >= x1)
        return;
    // 16.16 fixed point texel coordinates.
    constexpr double ONE = 65536.0;
    std::int64_t u = static_cast<std::int64_t>((m[0] * (x0 + 0.5) + m[1] * cy + m[2]) * ONE);
    std::int64_t v = static_cast<std::int64_t>((m[3] * (x0 + 0.5) + m[4] * cy + m[5]) * ONE);
    const std::int64_t du = static_cast<std::int64_t>(m[0] * ONE),
                       dv = static_cast<std::int64_t>(m[3] * ONE);
    const std::int64_t maxU = static_cast<std::int64_t>(pm.w - 1),
                       maxV = static_cast<std::int64_t>(pm.h - 1);
    std::uint32_t* out = &light[(static_cast<std::size_t>(row) * width + x0) * 3];
    const std::uint8_t* tex = pm.rgb.data();
    const std::uint32_t c0 = static_cast<std::uint32_t>(col[0]),
                        c1 = static_cast<std::uint32_t>(col[1]),
                        c2 = static_cast<std::uint32_t>(col[2]);
    // The texel under each cell, as an offset into the picture's triples.
    auto texel = [&](std::int64_t uu, std::int64_t vv) {
        const auto tx = static_cast<std::size_t>(std::clamp<std::int64_t>(uu >> 16, 0, maxU));
        const auto ty = static_cast<std::size_t>(std::clamp<std::int64_t>(vv >> 16, 0, maxV));
        return (ty * static_cast<std::size_t>(pm.w) + tx) * 3;
    };
    if (dv == 0) {
        // An upright light: one texel row per map row.
        const std::int64_t ty = std::clamp<std::int64_t>(v >> 16, 0, maxV);
        const std::uint8_t* texRow = tex + static_cast<std::size_t>(ty) * pm.w * 3;
        for (int x = x0; x < x1; ++x, u += du, out += 3) {
            const std::size_t t =
                static_cast<std::size_t>(std::clamp<std::int64_t>(u >> 16, 0, maxU)) * 3;
            out[0] += (texRow[t] * c0) >> 8;
            out[1] += (texRow[t + 1] * c1) >> 8;
            out[2] += (texRow[t + 2] * c2) >> 8;
        }
        return;
    }
    for (int x = x0; x < x1; ++x, u += du, v += dv, out += 3) {
        const std::size_t t = texel(u, v);
        out[0] += (tex[t] * c0) >> 8;
        out[1] += (tex[t + 1] * c1) >> 8;
        out[2] += (tex[t + 2] * c2) >> 8;
    }
}

void SoftwareLightMap::AddLight(const Sprite& sprite, Vec2 c, float w, float h, float rotation,
                                Color color, const std::vector<std::vector<VisPoint>>* areas) {
    if (!sprite.pixels || sprite.w <= 0 || sprite.h <= 0 || w <= 0 || h <= 0)
        return;
    const Premultiplied& pm = PremultipliedOf(sprite);
    const float k = Clamp01(color.a) * 256.0f;
    const int col[3] = {static_cast<int>(Clamp01(color.r) * k),
                        static_cast<int>(Clamp01(color.g) * k),
                        static_cast<int>(Clamp01(color.b) * k)};
    // Cell offset d (y down) -> sprite-local point: turn by -rotation with y up, then to texels.
    const float rad = rotation * DEG2RAD, cs = std::cos(rad), sn = std::sin(rad);
    // local.x = cs * dx - sn * dy,  local.y(up) = -(sn * dx + cs * dy)  with dy measured down.
    const float ku = sprite.w / w, kv = sprite.h / h;
    double m[6];
    m[0] = cs * ku;
    m[1] = -sn * ku;
    m[2] = sprite.w * 0.5f - (m[0] * c.x + m[1] * c.y);
    m[3] = sn * kv;
    m[4] = cs * kv;
    m[5] = sprite.h * 0.5f - (m[3] * c.x + m[4] * c.y);
    // Rows the rotated rectangle can touch.
    const float reach = 0.5f * std::sqrt(w * w + h * h);
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y - reach)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(c.y + reach)));
    const int rx0 = static_cast<int>(std::floor(c.x - reach)),
              rx1 = static_cast<int>(std::ceil(c.x + reach));
    if (!areas) {
        for (int y = y0; y < y1; ++y)
            AddSpan(y, rx0, rx1, pm, m, col);
        return;
    }
    // Scanline fill with smooth edges: each row is sampled on SUBLINES lines, and a cell takes
    // the share of the lines' spans that covers it, so a cell on an edge takes about the part
    // of it that lies inside (the edge does not step from cell to cell). Each edge is filed
    // under the rows it spans, so a row looks only at its own edges (visibility polygons have
    // hundreds of short edges).
    constexpr int SUBLINES = 3;
    const int rows = y1 - y0;
    if (rows <= 0)
        return;
    const int cx0 = std::max(rx0, 0), cx1 = std::min(rx1, width);
    if (cx0 >= cx1)
        return;
    rowStart.resize(static_cast<std::size_t>(rows) + 1);
    std::vector<int>& first = rowStart;
    for (const auto& poly : *areas) {
        const std::size_t n = poly.size();
        if (n < 3)
            continue;
        std::fill(first.begin(), first.end(), 0);
        auto rowRange = [&](VisPoint a, VisPoint b, int& r0, int& r1) {
            // Rows whose sample lines may cross the edge, clipped to [y0, y1).
            const float lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            r0 = std::max(y0, static_cast<int>(std::floor(lo)));
            r1 = std::min(y1, static_cast<int>(std::ceil(hi)));
            if (lo == hi)
                r1 = r0;  // level edges cross no line
        };
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            int r0, r1;
            rowRange(poly[i], poly[j], r0, r1);
            for (int r = r0; r < r1; ++r)
                ++first[static_cast<std::size_t>(r - y0) + 1];
        }
        for (int r = 0; r < rows; ++r)
            first[static_cast<std::size_t>(r) + 1] += first[static_cast<std::size_t>(r)];
        rowEdges.resize(static_cast<std::size_t>(first.back()));
        fillAt.assign(first.begin(), first.end() - 1);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            int r0, r1;
            rowRange(poly[i], poly[j], r0, r1);
            const VisPoint a = poly[i], b = poly[j];
            const RowEdge edge{a.x, a.y, b.y, a.y != b.y ? (b.x - a.x) / (b.y - a.y) : 0.0f};
            for (int r = r0; r < r1; ++r)
                rowEdges[static_cast<std::size_t>(fillAt[static_cast<std::size_t>(r - y0)]++)] =
                    edge;
        }
        for (int r = 0; r < rows; ++r) {
            const int e0 = first[static_cast<std::size_t>(r)];
            const int e1 = first[static_cast<std::size_t>(r) + 1];
            if (e0 == e1)
                continue;
            // Each sample line's spans as events: +1 where a span starts, -1 where it ends.
            events.clear();
            for (int line = 0; line < SUBLINES; ++line) {
                const float yc = static_cast<float>(y0 + r) + (line + 0.5f) / SUBLINES;
                crossings.clear();
                for (int e = e0; e < e1; ++e) {
                    const RowEdge& edge = rowEdges[static_cast<std::size_t>(e)];
                    if ((edge.ay <= yc) != (edge.by <= yc))
                        crossings.push_back(edge.ax + (yc - edge.ay) * edge.slope);
                }
                SortSmall(crossings.begin(), crossings.end(), std::less<>());
                for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                    const float xa = std::max(crossings[k], static_cast<float>(cx0));
                    const float xb = std::min(crossings[k + 1], static_cast<float>(cx1));
                    if (xa < xb) {
                        events.push_back({xa, 1});
                        events.push_back({xb, -1});
                    }
                }
            }
            if (events.empty())
                continue;
            SortSmall(events.begin(), events.end(),
                      [](const Event& a, const Event& b) { return a.x < b.x; });
            // Between two events the share of lines covering is constant: whole cells there
            // take it as one span; a cell holding an event sums its parts.
            const int row = y0 + r;
            int partialCell = -1;
            float partialShare = 0.0f;
            auto flush = [&] {
                if (partialCell >= 0 && partialShare > 0.0f)
                    AddCell(row, partialCell, pm, m, col, partialShare);
                partialCell = -1;
                partialShare = 0.0f;
            };
            auto addPart = [&](int cell, float share) {
                if (cell != partialCell) {
                    flush();
                    partialCell = cell;
                }
                partialShare += share;
            };
            int level = 0;
            for (std::size_t i = 0; i + 1 < events.size(); ++i) {
                level += events[i].delta;
                const float a = events[i].x, b = events[i + 1].x;
                if (level <= 0 || !(a < b))
                    continue;
                const float share = static_cast<float>(level) / SUBLINES;
                const int ca = static_cast<int>(a), cb = static_cast<int>(b);
                if (ca == cb) {
                    addPart(ca, (b - a) * share);
                    continue;
                }
                addPart(ca, (static_cast<float>(ca + 1) - a) * share);
                if (cb > ca + 1) {
                    flush();
                    const int scaled[3] = {static_cast<int>(col[0] * share),
                                           static_cast<int>(col[1] * share),
                                           static_cast<int>(col[2] * share)};
                    AddSpan(row, ca + 1, cb, pm, m, scaled);
                }
                if (b > static_cast<float>(cb))
                    addPart(cb, (b - static_cast<float>(cb)) * share);
            }
            flush();
        }
    }
}

void SoftwareLightMap::AddCell(int row, int x, const Premultiplied& pm, const double* m,
                               const int* col, float share) {
    if (x < 0 || x >= width || row < 0 || row >= height)
        return;
    const double cx = x + 0.5, cy = row + 0.5;
    const double u = m[0] * cx + m[1] * cy + m[2], v = m[3] * cx + m[4] * cy + m[5];
    if (!(u >= 0 && v >= 0 && u < pm.w && v < pm.h))
        return;
    const std::size_t t = (static_cast<std::size_t>(v) * static_cast<std::size_t>(pm.w) +
                           static_cast<std::size_t>(u)) *
                          3;
    const auto k = static_cast<std::uint32_t>(std::lround(std::min(share, 1.0f) * 256.0f));
    std::uint32_t* out = &light[(static_cast<std::size_t>(row) * width + x) * 3];
    for (int i = 0; i < 3; ++i)
        out[i] += (pm.rgb[t + i] * ((static_cast<std::uint32_t>(col[i]) * k) >> 8)) >> 8;
}

namespace {

// Factors are handled four at a time (blue, green, red, alpha: the byte order of a pixel) as
// 16-bit lanes of one 64-bit word. A factor is 1..256 and a weight 0..128, so a lane's
// product stays below 2^16 and no lane carries into the next.
constexpr std::uint64_t LANE_MASK = 0x01FF01FF01FF01FFull;

// The light of a row of cells as factors: saturated at 255, plus one.
void SaturateRow(const std::uint32_t* light, int n, std::uint16_t* out) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(light[i], 255) + 1);
}

// One cell's factors (red, green, blue) as lanes in pixel byte order; alpha keeps 256.
std::uint64_t CellLanes(const std::uint16_t* rgb) {
    return std::uint64_t{rgb[2]} | std::uint64_t{rgb[1]} << 16 | std::uint64_t{rgb[0]} << 32 |
           std::uint64_t{256} << 48;
}

// (a * (128 - w) + b * w) / 128 in every lane.
std::uint64_t Lerp(std::uint64_t a, std::uint64_t b, std::uint64_t w) {
    return ((a * (128 - w) + b * w) >> 7) & LANE_MASK;
}

// Where screen pixel i of n falls on a map of `cells` cells stretched over them: the cell at
// or left of the pixel's centre and the weight (0..128) of the cell after it, so that the map
// is sampled between cell centres (and held flat beyond the outer centres).
void Sample(long i, long n, int cells, int& first, std::uint32_t& weight) {
    const long fixed = ((2 * i + 1) * cells * 128) / (2 * std::max(1L, n)) - 64;  // 1/128 cells
    if (fixed <= 0) {
        first = 0;
        weight = 0;
        return;
    }
    first = static_cast<int>(fixed >> 7);
    weight = static_cast<std::uint32_t>(fixed & 127);
    if (first >= cells - 1) {
        first = cells - 1;
        weight = 0;
    }
}

// bytes[i] *= (a[i] * wa + b[i] * wb) / 128 / 256. Every product fits in 16 bits (factor <= 256,
// weights summing to 128, byte <= 255), so the loop runs on 16-bit lanes; it is the bulk of the
// light map's cost, so x86-64 gets a second version for AVX2 machines.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void BlendAndMultiply(std::uint8_t* bytes, const std::uint16_t* a, const std::uint16_t* b,
                      std::uint16_t wa, std::uint16_t wb, int n) {
    for (int i = 0; i < n; ++i) {
        const auto blend = static_cast<std::uint16_t>(a[i] * wa + b[i] * wb);
        const auto f = static_cast<std::uint16_t>(blend >> 7);
        const auto lit = static_cast<std::uint16_t>(bytes[i] * f);
        bytes[i] = static_cast<std::uint8_t>(lit >> 8);
    }
}

}  // namespace

void SoftwareLightMap::Apply(SDL_Surface* target, const SDL_Rect& vp) const {
    if (!Supports(target) || light.empty())
        return;
    SDL_Rect area;
    const SDL_Rect whole{0, 0, target->w, target->h};
    if (!SDL_IntersectRect(&vp, &whole, &area))
        return;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)
        return;
    // The map is stretched over the viewport with bilinear filtering, so that its cells do not
    // show as blocks (a shadow's edge would step by a cell's size on the screen).
    columns.resize(static_cast<std::size_t>(area.w));
    for (int x = 0; x < area.w; ++x) {
        Column& c = columns[static_cast<std::size_t>(x)];
        int first = 0;
        Sample(area.x - vp.x + x, vp.w, width, first, c.weight);
        c.first = static_cast<std::uint32_t>(first);
    }
    // The map rows above and below the current screen row, each stretched over the screen
    // row's pixels (four factors per pixel); a screen row blends the two.
    const std::size_t lanes = static_cast<std::size_t>(area.w) * 4;
    stretched.resize(2 * lanes);
    std::uint16_t* upper = stretched.data();
    std::uint16_t* lower = upper + lanes;
    int upperRow = -1, lowerRow = -1;
    saturated.resize(static_cast<std::size_t>(width) * 3);
    cellLanes.resize(static_cast<std::size_t>(width) + 1);
    auto stretch = [&](std::uint16_t* out, int row) {
        SaturateRow(&light[static_cast<std::size_t>(row) * width * 3], width * 3, saturated.data());
        std::uint64_t* cells = cellLanes.data();
        for (int x = 0; x < width; ++x)
            cells[x] = CellLanes(&saturated[static_cast<std::size_t>(x) * 3]);
        cells[width] = cells[width - 1];  // read with weight 0 past the last cell
        const Column* column = columns.data();
        for (int x = 0; x < area.w; ++x) {
            const Column c = column[x];
            const std::uint64_t v = Lerp(cells[c.first], cells[c.first + 1], c.weight);
            std::memcpy(out + 4 * static_cast<std::size_t>(x), &v, sizeof v);
        }
    };
    for (int y = 0; y < area.h; ++y) {
        int my = 0;
        std::uint32_t wy = 0;
        Sample(area.y - vp.y + y, vp.h, height, my, wy);
        const int next = std::min(my + 1, height - 1);
        if (upperRow != my) {
            if (lowerRow == my) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                stretch(upper, my);
                upperRow = my;
            }
        }
        if (lowerRow != next && wy != 0) {
            stretch(lower, next);
            lowerRow = next;
        }
        // XRGB / ARGB words are B, G, R, A bytes on little-endian machines.
        std::uint8_t* bytes = static_cast<std::uint8_t*>(target->pixels) +
                              static_cast<std::ptrdiff_t>(area.y + y) * target->pitch +
                              static_cast<std::ptrdiff_t>(area.x) * 4;
        const std::uint16_t* a = upper;
        const std::uint16_t* b = wy != 0 ? lower : upper;
        BlendAndMultiply(bytes, a, b, static_cast<std::uint16_t>(128 - wy),
                         static_cast<std::uint16_t>(wy), static_cast<int>(lanes));
    }
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
}

}  // namespace hf
