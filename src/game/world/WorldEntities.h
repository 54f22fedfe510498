// Components of the world that are not interactive props: lights, minimap
// markers and the map editor's entity components (the editor builds on them later). The
// props themselves live in game/props and game/items.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/interaction/Interfaces.h"

namespace hf {
class LightSprite2D;
}  // namespace hf

namespace hf::world {

// A light of the world: the light sprite and how it behaves.
class LightRenderer : public Component {
public:
    Ref<LightSprite2D> lightSprite;
    // Flickers (random dips of intensity) instead of burning steadily.
    bool flickering = false;
    // Highest intensity.
    float baseIntensity = 1.0f;
    // Always shown as placed, whatever the match does (the local player's view rules skip it).
    bool staticLight = false;
    void Update() override;

private:
    float timer_ = 0.0f;
    unsigned seed_ = 0;
};

// A marker of the minimap: an icon shown over the plan (isIcon) and/or a part drawn into the
// floor's plan (planPart with planSize); both may apply to one object.
class MinimapObject : public Component {
public:
    // How a part is drawn into the plan; None: not drawn.
    enum class PlanPart : int { None = 0, Wall = 1, Door = 2, Exit = 3, Stairs = 4, Obstacle = 5 };

    // Shown as an icon over the plan.
    bool isIcon = false;
    // Names the icon's shape ("generator", "exit", "stairs", "key", "medkit").
    std::string iconName;
    PlanPart planPart = PlanPart::None;
    // The rectangle drawn, in world units before the object's scale, centred on the object and
    // turned with it; a zero side draws nothing.
    Vec2 planSize;

    bool IsIcon() const { return isIcon; }
    bool IsDrawn() const {
        return planPart != PlanPart::None && planSize.x > 0.0f && planSize.y > 0.0f;
    }
};

// Base of the map editor's entity components: the editor hooks in later.
class PropsEntity : public Component {
public:
    // The template's palette name.
    std::string entityName;
    // Called once after a world is built.
    virtual void Initialize() {}
};

// Editor entity of a light: the map's light settings, applied to the light of its object.
class LightEntity : public PropsEntity, public interaction::IMapDataReceiver {
public:
    bool castShadows = true;
    int lightBehaviorType = 0;
    Color lightColor = Color::White();
    float lightSize = 5.0f;
    std::string lightSpriteID;

    // Takes a LightData record: stores it, applies it to the first light sprite of the object
    // (the catalogue's light shape, the size clamped) and makes the object's light renderers
    // flicker when the record says so.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
};

// Editor entity of a trigger area.
class TriggerEntity : public PropsEntity, public interaction::IMapDataReceiver {
public:
    bool oneTime = false;
    std::string targetAction;
    int targetID = 0;
    Vec2 size{1, 1};

    // Takes a TriggerData record.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
};

// Editor entity of a vent.
class VentEntity : public PropsEntity, public interaction::IMapDataReceiver {
public:
    int targetID = 0;

    // Takes a VentData record.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
};

// Editor entity of an ambient zone.
class AmbientEntity : public PropsEntity, public interaction::IMapDataReceiver {
public:
    std::string ambientName;

    // Takes an AmbientData record.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
};

// Registers the reflection tables of every component above.
void RegisterWorldEntityComponents();

}  // namespace hf::world
