// The part of LightData that touches the renderer's light component.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"

#include "game/mapdata/MapRecords.h"

namespace hf::mapdata {

void LightData::Initialize(LightSprite2D* light, const std::string* sprite) {
    if (!light) {
        Log::Warning("NO LIGHT COMPONENT FOUND!");
        return;
    }
    const float drawn = ClampLightSize();
    light->SetSpriteName(sprite ? *sprite : std::string());
    light->color = hf::Color(lightColor.r, lightColor.g, lightColor.b, lightColor.a);
    light->transform().SetLocalScale({drawn, drawn, drawn});
    // The shadow-casting or the plain material, in this renderer a switch on the light.
    light->castShadows = castShadows;
}

}  // namespace hf::mapdata
