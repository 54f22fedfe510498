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

// A marker drawn on the minimap.
class MinimapObject : public Component {
public:
    // Shown as an icon (rather than drawn into the floor plan).
    bool isIcon = false;
    std::string iconName;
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
