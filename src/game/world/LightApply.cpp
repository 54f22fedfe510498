#include "game/world/LightApply.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"

namespace hf::world {

void ApplyLight(mapdata::LightData& data, LightSprite2D* light, const std::string* sprite) {
    if (!light) {
        Log::Warning("NO LIGHT COMPONENT FOUND!");
        return;
    }
    const float drawn = data.ClampLightSize();
    light->SetSpriteName(sprite ? *sprite : std::string());
    const mapdata::Color& c = data.lightColor;
    light->color = hf::Color(c.r, c.g, c.b, c.a);
    light->transform().SetLocalScale({drawn, drawn, drawn});
    // The shadow-casting or the plain material, in this renderer a switch on the light.
    light->castShadows = data.castShadows;
}

}  // namespace hf::world
