#pragma once
// Whether a map can be played and won: survivors can reach what the objective needs from their
// spawn points, walking the floors' walkable grids through doors (locked ones once their key is
// held) and stairs; the monster can reach the floors they use; ids and links are sound. Used
// before a play test and a publish in the editor and by `hollowfen-map check`.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/mapdata/MapRecords.h"

namespace hf::mapdata {

// What the check needs to know of a template: the solid box it puts on the walkable grid and
// where its stairs lead.
struct TemplateShape {
    // The solid collider's size and centre offset in the template's own frame; size 0: none.
    Vector2 size{};
    Vector2 offset{};
    // The collider sits on the door layer (a door leaf: passable once open).
    bool door = false;
    // +1 stairs up, -1 stairs down, 0 no stairs.
    int stairs = 0;
};

struct PlayCatalogue {
    // Lower-case template name -> shape.
    std::map<std::string, TemplateShape> shapes;

    // The shape of a template (an empty shape for names it does not know).
    const TemplateShape& Find(std::string_view name) const;
    // Reads every template file (*.json) of `folder`; unreadable files are skipped.
    static PlayCatalogue Load(const std::filesystem::path& folder);
    // The installed templates (assets/templates), read on first use.
    static const PlayCatalogue& Installed();
};

struct MapProblem {
    // Publishing is refused while a blocking problem remains.
    bool blocking = true;
    std::string message;
    // The object the problem is about: its id (-1: none; survivor spawn points carry 0), floor
    // index and position.
    int objectId = -1;
    int floor = -1;
    Vector2 position{};

    friend bool operator==(const MapProblem&, const MapProblem&) = default;
};

// Every problem of the map, blocking ones first in the order checked.
std::vector<MapProblem> CheckPlayable(const World& world, const PlayCatalogue& catalogue);
// True when one of `problems` is blocking.
bool HasBlockingProblem(const std::vector<MapProblem>& problems);

}  // namespace hf::mapdata
