#pragma once
// Hands a map's light record to the renderer's light component.

#include <string>

#include "game/mapdata/MapRecords.h"

namespace hf {
class LightSprite2D;
}

namespace hf::world {

// Applies `data` to a light sprite: with no light component logs "NO LIGHT COMPONENT FOUND!"
// and changes nothing; otherwise clamps the size (stored back into `data`), sets the sprite
// (`sprite` names a light sprite of the catalogue, null: the built-in shape), the colour, the
// local scale (1, 1, 1) * size and the shadow switch.
void ApplyLight(mapdata::LightData& data, LightSprite2D* light, const std::string* sprite);

}  // namespace hf::world
