/*
 * Carries map records into the components of built objects and runs the flicker of lights. While
 * an object is built, each of its receivers is offered the record; ApplyMapData compares the
 * record's kind with its own and returns false, changing nothing, when they differ. A light's
 * record goes further than the entity: it reaches the light sprite through ApplyLight and the
 * light renderers through their flickering flag, which Update then reads every frame. The
 * registration at the end binds the components' fields to names for reflection.
 */
#include "game/world/WorldEntities.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/render/Lighting.h"

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PropsList.h"
#include "game/world/LightApply.h"

namespace hf::world {

namespace {

// A base-class member seen as a member of T (Reflect<T> binds members of T).
template <typename T, typename B, typename M>
M T::*Own(M B::*m) {
    // Needed because &LightEntity::entityName has the type of a PropsEntity member, the class that
    // declares it, and template deduction does not convert member pointers to the derived class.
    return static_cast<M T::*>(m);
}

}  // namespace

void LightRenderer::Update() {
    LightSprite2D* light = lightSprite.Get();
    if (!light || !flickering)
        return;
    // The timer starts at zero, so a light draws its first value on its first update.
    timer_ -= Time::Main().deltaTime;
    if (timer_ > 0)
        return;
    // A cheap linear congruential step: flicker needs no quality randomness.
    seed_ = seed_ * 1664525u + 1013904223u + static_cast<unsigned>(GetInstanceID());
    // Takes 16 bits from the middle of the seed, as the lowest bits of such a generator repeat
    // quickly. The instance id added above sets lights apart although all seeds start at 0.
    const float r = static_cast<float>((seed_ >> 8) & 0xFFFF) / 65535.0f;
    // One draw sets both length and brightness, so dips are short. With r = 0.2 the light drops to
    // a fifth for 0.11 s; with r = 0.8 it burns fully for 0.32 s.
    timer_ = 0.04f + r * 0.35f;
    light->intensity = r < 0.3f ? baseIntensity * 0.2f : baseIntensity;
}

bool LightEntity::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::LightData::KIND)
        return false;
    // The cast is valid only because the kind was checked first.
    const auto& d = static_cast<const mapdata::LightData&>(data);
    castShadows = d.castShadows;
    lightBehaviorType = static_cast<int>(d.lightBehaviorType);
    lightColor = Color(d.lightColor.r, d.lightColor.g, d.lightColor.b, d.lightColor.a);
    lightSize = d.lightSize;
    lightSpriteID = d.lightSpriteID.value_or("");
    GameObject& obj = gameObject();
    LightSprite2D* sprite = obj.GetComponentInChildren<LightSprite2D>(true);
    const std::string* shape = mapdata::PropsList::Default().GetLightSprite(lightSpriteID);
    // The record belongs to the map; the clamped size is applied to a copy.
    mapdata::LightData applied = d;
    ApplyLight(applied, sprite, shape);
    // Takes back the size as clamped. Without a light sprite ApplyLight returns early and the
    // record's own size stays.
    lightSize = applied.lightSize;
    // Writes the flag both ways: a template that flickers by default burns steadily if the record
    // says so.
    for (LightRenderer* lr : obj.GetComponentsInChildren<LightRenderer>(true))
        lr->flickering = d.lightBehaviorType == mapdata::LightData::LightBehaviorType::Flickering;
    // True means the record was read, even if no light sprite was found; false would make
    // BuildEntity reject the object.
    return true;
}

bool TriggerEntity::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::TriggerData::KIND)
        return false;
    const auto& d = static_cast<const mapdata::TriggerData&>(data);
    oneTime = d.oneTime;
    // A trigger without remote data gets an empty action and target 0, replacing the template's
    // values.
    targetAction = d.remoteData ? d.remoteData->targetAction.value_or("") : "";
    targetID = d.remoteData ? d.remoteData->targetID : 0;
    size = {d.size.x, d.size.y};
    return true;
}

bool VentEntity::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::VentData::KIND)
        return false;
    targetID = static_cast<const mapdata::VentData&>(data).targetID;
    return true;
}

bool AmbientEntity::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::AmbientData::KIND)
        return false;
    ambientName = static_cast<const mapdata::AmbientData&>(data).ambientName.value_or("");
    return true;
}

void RegisterWorldEntityComponents() {
    Reflect<LightRenderer>("LightRenderer")
        .Field("lightSprite", &LightRenderer::lightSprite)
        .Field("flickering", &LightRenderer::flickering)
        .Field("baseIntensity", &LightRenderer::baseIntensity)
        .Field("staticLight", &LightRenderer::staticLight)
        .Register();
    // The names of planPart are listed in the order of the enum's values, 0 to 5, so "Exit" stands
    // for 3. A new part must be added at the same place in both.
    Reflect<MinimapObject>("MinimapObject")
        .Field("isIcon", &MinimapObject::isIcon)
        .Field("iconName", &MinimapObject::iconName)
        .Enum("planPart", &MinimapObject::planPart,
              {"None", "Wall", "Door", "Exit", "Stairs", "Obstacle"})
        .Field("planSize", &MinimapObject::planSize)
        .Register();
    Reflect<PropsEntity>("PropsEntity").Field("entityName", &PropsEntity::entityName).Register();
    Reflect<LightEntity>("LightEntity")
        .Field("entityName", Own<LightEntity>(&LightEntity::entityName))
        .Field("castShadows", &LightEntity::castShadows)
        .Field("lightBehaviorType", &LightEntity::lightBehaviorType)
        .Field("lightColor", &LightEntity::lightColor)
        .Field("lightSize", &LightEntity::lightSize)
        .Field("lightSpriteID", &LightEntity::lightSpriteID)
        .Register();
    Reflect<TriggerEntity>("TriggerEntity")
        .Field("entityName", Own<TriggerEntity>(&TriggerEntity::entityName))
        .Field("oneTime", &TriggerEntity::oneTime)
        .Field("targetAction", &TriggerEntity::targetAction)
        .Field("targetID", &TriggerEntity::targetID)
        .Field("size", &TriggerEntity::size)
        .Register();
    Reflect<VentEntity>("VentEntity")
        .Field("entityName", Own<VentEntity>(&VentEntity::entityName))
        .Field("targetID", &VentEntity::targetID)
        .Register();
    Reflect<AmbientEntity>("AmbientEntity")
        .Field("entityName", Own<AmbientEntity>(&AmbientEntity::entityName))
        .Field("ambientName", &AmbientEntity::ambientName)
        .Register();
}

}  // namespace hf::world
