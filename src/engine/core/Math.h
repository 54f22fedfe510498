// Small value types shared by every module: vectors, colours, rectangles and bounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float DEG2RAD = PI / 180.0f;
inline constexpr float RAD2DEG = 180.0f / PI;

// Clamps v into [lo, hi].
constexpr float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// Clamps v into [0, 1].
constexpr float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// Linear interpolation from a to b by t (t unclamped).
constexpr float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// True when a and b differ by at most eps.
inline bool Approximately(float a, float b, float eps = 1e-5f) {
    return std::fabs(a - b) <= eps;
}

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vec2 Zero() { return {0.0f, 0.0f}; }
    static constexpr Vec2 One() { return {1.0f, 1.0f}; }
    static constexpr Vec2 Up() { return {0.0f, 1.0f}; }
    static constexpr Vec2 Right() { return {1.0f, 0.0f}; }

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Component-wise product.
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vec2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    constexpr float Dot(Vec2 o) const { return x * o.x + y * o.y; }
    // z of the 3D cross product (positive when o is counter-clockwise from this).
    constexpr float Cross(Vec2 o) const { return x * o.y - y * o.x; }
    constexpr float SqrLength() const { return x * x + y * y; }
    float Length() const { return std::sqrt(SqrLength()); }
    // Unit vector in the same direction, or zero for a (near) zero vector.
    Vec2 Normalized() const {
        float l = Length();
        return l > 1e-12f ? Vec2{x / l, y / l} : Vec2{};
    }
    // This vector rotated counter-clockwise by degrees.
    Vec2 Rotated(float degrees) const {
        float r = degrees * DEG2RAD, c = std::cos(r), s = std::sin(r);
        return {x * c - y * s, x * s + y * c};
    }
};

constexpr Vec2 operator*(float s, Vec2 v) {
    return v * s;
}
constexpr float Dot(Vec2 a, Vec2 b) {
    return a.Dot(b);
}
inline float Distance(Vec2 a, Vec2 b) {
    return (a - b).Length();
}
constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    return a + (b - a) * t;
}

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    // A 2D point at z = 0.
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0.0f) {}  // NOLINT(google-explicit-constructor)

    static constexpr Vec3 Zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vec3 One() { return {1.0f, 1.0f, 1.0f}; }

    // The x and y components.
    constexpr Vec2 XY() const { return {x, y}; }
    constexpr operator Vec2() const { return {x, y}; }  // NOLINT(google-explicit-constructor)

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    // Component-wise product.
    constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;

    constexpr float Dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vec3 Cross(Vec3 o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(SqrLength()); }
    // Unit vector in the same direction, or zero for a (near) zero vector.
    Vec3 Normalized() const {
        float l = Length();
        return l > 1e-12f ? Vec3{x / l, y / l, z / l} : Vec3{};
    }
};

constexpr Vec3 operator*(float s, Vec3 v) {
    return v * s;
}
constexpr float Dot(Vec3 a, Vec3 b) {
    return a.Dot(b);
}
inline float Distance(Vec3 a, Vec3 b) {
    return (a - b).Length();
}
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}

// An RGBA colour with float channels in 0..1 (not clamped by the arithmetic).
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    // A colour from 0..255 channel bytes.
    static constexpr Color FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    // A colour from 0xRRGGBBAA.
    static constexpr Color FromHex(std::uint32_t rgba) {
        return FromBytes(static_cast<std::uint8_t>(rgba >> 24),
                         static_cast<std::uint8_t>(rgba >> 16),
                         static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba));
    }
    // Parses "#RRGGBB", "#RRGGBBAA" (the '#' optional); false leaves out unchanged.
    static bool TryParseHex(std::string_view text, Color& out);
    // "#RRGGBBAA" in upper case.
    std::string ToHex() const;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }

    // Channel as a rounded byte, clamped to 0..255.
    static constexpr std::uint8_t ToByte(float c) {
        // The value is >= 0 here, so adding 0.5 and truncating rounds to nearest.
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        return static_cast<std::uint8_t>(Clamp01(c) * 255.0f + 0.5f);
    }
    constexpr std::uint8_t R8() const { return ToByte(r); }
    constexpr std::uint8_t G8() const { return ToByte(g); }
    constexpr std::uint8_t B8() const { return ToByte(b); }
    constexpr std::uint8_t A8() const { return ToByte(a); }

    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr bool operator==(const Color&) const = default;
};

constexpr Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// An axis-aligned rectangle: (x, y) is the minimum corner, w and h are >= 0 for a valid rect.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
    // The rectangle spanning two corners in any order.
    static constexpr Rect FromMinMax(Vec2 a, Vec2 b) {
        float x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
        float x1 = a.x < b.x ? b.x : a.x, y1 = a.y < b.y ? b.y : a.y;
        return {x0, y0, x1 - x0, y1 - y0};
    }

    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Max() const { return {x + w, y + h}; }
    constexpr Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    constexpr Vec2 Size() const { return {w, h}; }
    // True when p lies inside or on the edge.
    constexpr bool Contains(Vec2 p) const {
        return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
    }
    // True when the interiors intersect (touching edges do not overlap).
    constexpr bool Overlaps(const Rect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Axis-aligned 2D bounds stored as centre and full size.
struct Bounds2 {
    Vec2 center;
    Vec2 size;

    constexpr Bounds2() = default;
    constexpr Bounds2(Vec2 c, Vec2 s) : center(c), size(s) {}
    // Bounds spanning two corners in any order.
    static constexpr Bounds2 FromMinMax(Vec2 a, Vec2 b) {
        Rect r = Rect::FromMinMax(a, b);
        return {r.Center(), r.Size()};
    }

    constexpr Vec2 Extents() const { return size * 0.5f; }
    constexpr Vec2 Min() const { return center - Extents(); }
    constexpr Vec2 Max() const { return center + Extents(); }
    constexpr Rect ToRect() const { return {Min().x, Min().y, size.x, size.y}; }
    // True when p lies inside or on the edge.
    constexpr bool Contains(Vec2 p) const { return ToRect().Contains(p); }
    // True when the interiors intersect.
    constexpr bool Overlaps(const Bounds2& o) const { return ToRect().Overlaps(o.ToRect()); }
    // Grows the bounds so that they contain p.
    constexpr void Encapsulate(Vec2 p) {
        Vec2 lo = Min(), hi = Max();
        lo = {lo.x < p.x ? lo.x : p.x, lo.y < p.y ? lo.y : p.y};
        hi = {hi.x > p.x ? hi.x : p.x, hi.y > p.y ? hi.y : p.y};
        *this = FromMinMax(lo, hi);
    }
    constexpr bool operator==(const Bounds2&) const = default;
};

}  // namespace hf
