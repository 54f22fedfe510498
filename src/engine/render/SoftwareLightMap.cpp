#include "engine/render/SoftwareLightMap.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

namespace hf {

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
        const std::size_t tx = static_cast<std::size_t>(std::clamp<std::int64_t>(u >> 16, 0, maxU));
        const std::size_t ty = static_cast<std::size_t>(std::clamp<std::int64_t>(v >> 16, 0, maxV));
        const std::size_t t = (ty * pm.w + tx) * 3;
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
    // Scanline fill: each edge is filed under the rows whose centre line it crosses, so a row
    // looks only at its own edges (visibility polygons have hundreds of short edges).
    const int rows = y1 - y0;
    if (rows <= 0)
        return;
    std::vector<int> first(static_cast<std::size_t>(rows) + 1);
    std::vector<std::pair<VisPoint, VisPoint>> edges;
    std::vector<float> xs;
    for (const auto& poly : *areas) {
        const std::size_t n = poly.size();
        if (n < 3)
            continue;
        std::fill(first.begin(), first.end(), 0);
        auto rowRange = [&](VisPoint a, VisPoint b, int& r0, int& r1) {
            // Rows y with a.y <= y + 0.5 < b.y (or the other way round), clipped to [y0, y1).
            const float lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            r0 = std::max(y0, static_cast<int>(std::ceil(lo - 0.5f)));
            r1 = std::min(y1, static_cast<int>(std::ceil(hi - 0.5f)));
        };
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            int r0, r1;
            rowRange(poly[i], poly[j], r0, r1);
            for (int r = r0; r < r1; ++r)
                ++first[static_cast<std::size_t>(r - y0) + 1];
        }
        for (int r = 0; r < rows; ++r)
            first[static_cast<std::size_t>(r) + 1] += first[static_cast<std::size_t>(r)];
        edges.assign(static_cast<std::size_t>(first.back()), {});
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            int r0, r1;
            rowRange(poly[i], poly[j], r0, r1);
            for (int r = r0; r < r1; ++r)
                edges[static_cast<std::size_t>(fill[static_cast<std::size_t>(r - y0)]++)] = {
                    poly[i], poly[j]};
        }
        for (int r = 0; r < rows; ++r) {
            const float yc = y0 + r + 0.5f;
            xs.clear();
            for (int e = first[static_cast<std::size_t>(r)];
                 e < first[static_cast<std::size_t>(r) + 1]; ++e) {
                const VisPoint a = edges[static_cast<std::size_t>(e)].first;
                const VisPoint b = edges[static_cast<std::size_t>(e)].second;
                xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
                // Cells whose centres lie inside [xs[k], xs[k+1]).
                const int ca = static_cast<int>(std::ceil(xs[k] - 0.5f));
                const int cb = static_cast<int>(std::ceil(xs[k + 1] - 0.5f));
                AddSpan(y0 + r, ca, cb, pm, m, col);
            }
        }
    }
}

void SoftwareLightMap::Apply(SDL_Surface* target, const SDL_Rect& vp) const {
    if (!Supports(target) || light.empty())
        return;
    SDL_Rect area;
    const SDL_Rect whole{0, 0, target->w, target->h};
    if (!SDL_IntersectRect(&vp, &whole, &area))
        return;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)
        return;
    std::vector<int> column(static_cast<std::size_t>(area.w));
    for (int x = 0; x < area.w; ++x) {
        const int mx =
            static_cast<int>(static_cast<long>(area.x - vp.x + x) * width / std::max(1, vp.w));
        column[static_cast<std::size_t>(x)] = std::clamp(mx, 0, width - 1) * 3;
    }
    // One screen row's factors per byte of its pixels (blue, green, red, alpha in memory order;
    // 0..256, saturated; alpha keeps 256), rebuilt when the map row changes.
    std::vector<std::uint16_t> factors(static_cast<std::size_t>(area.w) * 4);
    int builtRow = -1;
    for (int y = 0; y < area.h; ++y) {
        const int my = std::clamp(
            static_cast<int>(static_cast<long>(area.y - vp.y + y) * height / std::max(1, vp.h)), 0,
            height - 1);
        if (my != builtRow) {
            const std::uint32_t* l = &light[static_cast<std::size_t>(my) * width * 3];
            for (int x = 0; x < area.w; ++x) {
                const std::uint32_t* c = l + column[static_cast<std::size_t>(x)];
                std::uint16_t* f = &factors[static_cast<std::size_t>(x) * 4];
                f[0] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c[2], 255) + 1);
                f[1] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c[1], 255) + 1);
                f[2] = static_cast<std::uint16_t>(std::min<std::uint32_t>(c[0], 255) + 1);
                f[3] = 256;
            }
            builtRow = my;
        }
        // XRGB / ARGB words are B, G, R, A bytes on little-endian machines.
        std::uint8_t* bytes = static_cast<std::uint8_t*>(target->pixels) +
                              static_cast<std::ptrdiff_t>(area.y + y) * target->pitch +
                              static_cast<std::ptrdiff_t>(area.x) * 4;
        const std::uint16_t* f = factors.data();
        const int n = area.w * 4;
        for (int i = 0; i < n; ++i)
            bytes[i] =
                static_cast<std::uint8_t>((static_cast<std::uint16_t>(bytes[i]) * f[i]) >> 8);
    }
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
}

}  // namespace hf
