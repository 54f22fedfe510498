#pragma once
// Checks of a map record beyond what the reader enforces: the size limits every reader agrees on
// (protocol/MapLimits.h), which the world loader applies before it builds anything, and the
// consistency findings of the map tool's validate (ids, floor numbers, spawn floors, stairs,
// targets).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/mapdata/MapRecords.h"

namespace hf::mapdata {

// The first limit the map breaks (too many floors, a floor too small or too large), or "" when
// it keeps them all. Reads only the floor records' sizes, so it is cheap on any map.
std::string CheckMapLimits(const World& world);

struct MapFinding {
    enum class Severity {
        // The game refuses the map, or part of it cannot work.
        Error,
        // The map plays, but something in it does nothing or is left out.
        Warning,
    };
    Severity severity = Severity::Error;
    std::string message;

    friend bool operator==(const MapFinding&, const MapFinding&) = default;
};

// Where a placed object's stairs lead: +1 up, -1 down, 0 when the object is no staircase. Takes
// the object's template name.
using StairDirection = std::function<int(std::string_view objectName)>;

// Every finding of a map, errors and warnings in the order checked:
//   errors    each broken limit; no survivor spawn point; a spawn point on a floor the map lacks;
//             two floors with one index; an id two objects share (spawn points of survivors
//             carry 0 and are not counted);
//   warnings  floor indices that leave a number out; stairs with no visible floor in their
//             direction (the game switches them off); a trigger, switch, vent or interaction
//             group naming an id no object has.
// Stairs are checked only when `stairs` is given.
std::vector<MapFinding> ValidateMap(const World& world, const StairDirection& stairs = {});

}  // namespace hf::mapdata
