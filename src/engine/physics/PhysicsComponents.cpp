/*
 * Describes the physics components to the reflection table: each field gets a name, a kind, a
 * getter and a setter, so generic code can read and write it as a FieldValue. Writes go through
 * the component's own setter, so its checks and simulation updates apply to reflected values too.
 * One template adds the fields that the four colliders share, and two helpers turn the outlines of
 * edge and polygon colliders into texts and back. A value of the wrong kind throws before the
 * setter is reached, leaving the component unchanged.
 */
#include "engine/physics/PhysicsComponents.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace hf {

namespace {

// Point lists travel as texts "x,y" (the reflection table has no list of vectors).
std::vector<std::string> PointsToTexts(const std::vector<Vec2>& points) {
    std::vector<std::string> out;
    // Room for two numbers as %g prints them (about a dozen characters each at the longest), the
    // comma and the terminator, so no text is cut short.
    char buf[64];
    for (Vec2 p : points) {
        // Up to six significant digits are kept and trailing zeros dropped: (0.5, -0.5) becomes
        // "0.5,-0.5", and 0.1234567 becomes 0.123457.
        std::snprintf(buf, sizeof buf, "%g,%g", static_cast<double>(p.x), static_cast<double>(p.y));
        out.emplace_back(buf);
    }
    return out;
}

// Converts the whole list before returning, so one bad entry throws and the caller's SetPoints
// never runs with half an outline. An empty list gives an empty vector; the number of points is
// not checked here. The field name serves only the error texts.
std::vector<Vec2> TextsToPoints(const FieldValue& value, const char* field) {
    auto* texts = std::get_if<std::vector<std::string>>(&value);
    if (!texts)
        throw std::invalid_argument(std::string(field) + ": expected a list of \"x,y\" texts");
    std::vector<Vec2> out;
    for (const std::string& t : *texts) {
        float x = 0, y = 0;
        auto comma = t.find(',');
        bool ok = comma != std::string::npos;
        if (ok) {
            const char* b = t.data();
            // from_chars skips no leading space, and the pointer checks require each number to
            // fill its side of the first comma. "1.5,2" gives (1.5, 2), while "1, 2", "1,2,3" and
            // "1," are refused.
            auto rx = std::from_chars(b, b + comma, x);
            auto ry = std::from_chars(b + comma + 1, b + t.size(), y);
            ok = rx.ec == std::errc() && rx.ptr == b + comma && ry.ec == std::errc() &&
                 ry.ptr == b + t.size();
        }
        if (!ok)
            throw std::invalid_argument(std::string(field) + ": bad point \"" + t + "\"");
        out.push_back({x, y});
    }
    return out;
}

// Adds to the caller's builder and returns the same one, so the type's own fields can be chained
// on. It does not call Register(); the caller does that once its fields are in. T must be the
// concrete collider type, as the getters and setters take it directly.
template <typename T>
Reflect<T>& ColliderFields(Reflect<T>& r) {
    r.Property(
         "isTrigger", FieldKind::Bool, [](const T& c) -> FieldValue { return c.isTrigger(); },
         [](T& c, const FieldValue& v) { c.SetIsTrigger(std::get<bool>(v)); })
        .Tooltip("Reports trigger enter and exit instead of blocking");
    r.Property(
        "offset", FieldKind::Vec2, [](const T& c) -> FieldValue { return c.offset(); },
        [](T& c, const FieldValue& v) { c.SetOffset(std::get<Vec2>(v)); });
    return r;
}

}  // namespace

void RegisterPhysicsComponents() {
    {
        Reflect<Rigidbody2D> r("Rigidbody2D");
        r.Property(
             "bodyType", FieldKind::Enum,
             [](const Rigidbody2D& b) -> FieldValue { return static_cast<int>(b.bodyType()); },
             [](Rigidbody2D& b, const FieldValue& v) {
                 // The enum travels as an int that indexes the names below, so their order must
                 // match the values of BodyType. The range test comes before the cast: 3 throws
                 // instead of becoming a body type without a name.
                 int type = std::get<int>(v);
                 if (type < 0 || type > 2)
                     throw std::invalid_argument("bodyType: expected 0..2");
                 b.SetBodyType(static_cast<Rigidbody2D::BodyType>(type));
             },
             {"Dynamic", "Kinematic", "Static"})
            .Property(
                "gravityScale", FieldKind::Float,
                [](const Rigidbody2D& b) -> FieldValue { return b.gravityScale(); },
                [](Rigidbody2D& b, const FieldValue& v) { b.SetGravityScale(std::get<float>(v)); })
            .Property(
                "linearDrag", FieldKind::Float,
                [](const Rigidbody2D& b) -> FieldValue { return b.linearDrag(); },
                [](Rigidbody2D& b, const FieldValue& v) { b.SetLinearDrag(std::get<float>(v)); })
            .Property(
                "freezeRotation", FieldKind::Bool,
                [](const Rigidbody2D& b) -> FieldValue { return b.freezeRotation(); },
                [](Rigidbody2D& b, const FieldValue& v) { b.SetFreezeRotation(std::get<bool>(v)); })
            .Property(
                "mass", FieldKind::Float,
                [](const Rigidbody2D& b) -> FieldValue { return b.mass(); },
                [](Rigidbody2D& b, const FieldValue& v) { b.SetMass(std::get<float>(v)); })
            .Property(
                "continuous", FieldKind::Bool,
                [](const Rigidbody2D& b) -> FieldValue { return b.continuous(); },
                [](Rigidbody2D& b, const FieldValue& v) { b.SetContinuous(std::get<bool>(v)); })
            .Register();
    }
    {
        Reflect<BoxCollider2D> r("BoxCollider2D");
        ColliderFields(r).Property(
            "size", FieldKind::Vec2, [](const BoxCollider2D& c) -> FieldValue { return c.size(); },
            [](BoxCollider2D& c, const FieldValue& v) { c.SetSize(std::get<Vec2>(v)); });
        r.Register();
    }
    {
        Reflect<CircleCollider2D> r("CircleCollider2D");
        ColliderFields(r).Property(
            "radius", FieldKind::Float,
            [](const CircleCollider2D& c) -> FieldValue { return c.radius(); },
            [](CircleCollider2D& c, const FieldValue& v) { c.SetRadius(std::get<float>(v)); });
        r.Register();
    }
    {
        Reflect<EdgeCollider2D> r("EdgeCollider2D");
        ColliderFields(r).Property(
            "points", FieldKind::StringList,
            [](const EdgeCollider2D& c) -> FieldValue { return PointsToTexts(c.points()); },
            [](EdgeCollider2D& c, const FieldValue& v) {
                // Parsing finishes before SetPoints is called, so a bad text leaves the old points
                // in place.
                c.SetPoints(TextsToPoints(v, "points"));
            });
        r.Register();
    }
    {
        Reflect<PolygonCollider2D> r("PolygonCollider2D");
        ColliderFields(r).Property(
            "points", FieldKind::StringList,
            [](const PolygonCollider2D& c) -> FieldValue { return PointsToTexts(c.points()); },
            [](PolygonCollider2D& c, const FieldValue& v) {
                // The list order is kept both ways because it defines the outline: the same points
                // in another order would describe a different polygon.
                c.SetPoints(TextsToPoints(v, "points"));
            });
        r.Register();
    }
}

}  // namespace hf
