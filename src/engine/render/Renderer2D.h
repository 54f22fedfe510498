#pragma once
// Base of everything drawn in world space, with sorting layer and order.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace hf {

struct DrawContext;

// Named sorting layers, drawn in the order of the list ("Default" is always present).
class SortingLayers {
public:
    // Replaces the list; "Default" is added at the front when missing.
    static void Set(std::vector<std::string> names);
    // The layers in drawing order.
    static const std::vector<std::string>& Names();
    // Position of the named layer (ignoring case); unknown names draw as "Default".
    static int IndexOf(std::string_view name);
};

// A component drawn by cameras. Renderers draw by sorting layer, then sorting order, then (for
// equal keys) in registration order. Subclasses overriding OnEnable/OnDisable call these.
class Renderer2D : public Component {
public:
    std::string sortingLayerName = "Default";
    // Higher draws later (on top) within a layer.
    int sortingOrder = 0;

    // The world-space box this renderer may draw into (for culling).
    virtual Rect WorldBounds() const = 0;
    // Draws into ctx's current output.
    virtual void Draw(DrawContext& ctx) = 0;

    void OnEnable() override;
    void OnDisable() override;

    // Sorting layer index, resolved from sortingLayerName (cached until the name changes).
    int SortingLayerIndex() const;
    // Registration number; increases with every OnEnable.
    std::uint64_t RegistrationSerial() const { return serial; }

private:
    std::uint64_t serial = 0;
    mutable std::string cachedLayerName;
    mutable int cachedLayerIndex = -1;
};

}  // namespace hf
