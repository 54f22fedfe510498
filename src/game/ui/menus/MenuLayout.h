// Layout helpers shared by the menu windows: a centred panel, headings and the title.
#pragma once

#include <string>

#include <imgui.h>

#include "game/mapdata/MapRecords.h"

namespace hf::ui::menus {

// Begins a centred, undecorated panel `width` interface units wide (scaled); always pair with
// EndPanel. Returns the usable content width in pixels.
float BeginPanel(const char* id, float width, float yFraction = 0.5f);
void EndPanel();
// A section heading in the heading font.
void Heading(const std::string& text);
// The game's title, drawn with the title font at its own size, centred in `width`.
void GameTitle(float width);
// A square thumbnail drawn from `seed` (a map name): a colour and its initial letter.
void Thumbnail(const std::string& seed, float size);
// The map's thumbnail (the plan of its ground floor, cached by its hash) when the map is known
// or its picture is cached; else the placeholder of its name.
void MapThumbnail(const mapdata::MapInfo& map, float size);

}  // namespace hf::ui::menus
