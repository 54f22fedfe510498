/*
 * Judges a loaded map without changing it, at two depths. CheckMapLimits stops at the first broken
 * size limit and returns its message, while ValidateMap gathers findings from a series of checks.
 * Those checks share two lookups built from the map: the set of floor indices, which the spawn
 * check uses, and a table from id to the objects carrying it, which serves both the duplicate and
 * the target check. Each check appends to the same list, so the order of the calls is the order of
 * the findings.
 */
#include "game/mapdata/MapCheck.h"

#include <algorithm>
#include <map>
#include <set>

#include "protocol/MapLimits.h"

namespace hf::mapdata {
namespace {

using Severity = MapFinding::Severity;

// Describes a prop for a message; the id still identifies it when the name is missing.
std::string NameOf(const Entity& e) {
    return "'" + e.objectName.value_or("") + "' (id " + std::to_string(e.id) + ")";
}

// Every id a target may name, with a description of each object that carries it.
std::map<int, std::vector<std::string>> ObjectsById(const World& world) {
    // Keeps a list for each id instead of one entry, so that CheckIds can name all the objects
    // that share it. Enemy spawn points are entered too, which makes their ids valid targets and
    // lets them clash with props.
    std::map<int, std::vector<std::string>> ids;
    for (const Floor& f : world.worldData) {
        for (const Entity& e : f.props) {
            ids[e.id].push_back("'" + e.objectName.value_or("") + "' on floor " +
                                std::to_string(f.index));
        }
    }
    for (const EnemySpawnPoint& e : world.enemySpawnPoints)
        ids[e.id].push_back("an enemy spawn point on floor " + std::to_string(e.floor));
    return ids;
}

// The ids an object's settings send to: a trigger's or switch's target, a vent's exit, an
// interaction group's steps.
std::vector<int> TargetsOf(const ObjectData& data) {
    // Settings of any other kind give an empty list, so their objects pass the target check. Ids
    // are not merged: a group that names one id twice returns it twice.
    std::vector<int> out;
    if (const auto* remote = dynamic_cast<const RemoteData*>(&data)) {
        out.push_back(remote->targetID);
    } else if (const auto* trigger = dynamic_cast<const TriggerData*>(&data)) {
        // A trigger may have no remote data, and then it names no target.
        if (trigger->remoteData)
            out.push_back(trigger->remoteData->targetID);
    } else if (const auto* vent = dynamic_cast<const VentData*>(&data)) {
        out.push_back(vent->targetID);
    } else if (const auto* group = dynamic_cast<const InteractGroupData*>(&data)) {
        for (const InteractionGroupAction& a : group->actions)
            out.push_back(a.id);
    }
    return out;
}

void CheckFloors(const World& world, std::vector<MapFinding>& out) {
    // The map sorts the indices and holds each once, which the gap test below relies on, whatever
    // order the floors have in the record.
    std::map<int, int> count;
    for (const Floor& f : world.worldData)
        ++count[f.index];
    // The editor numbers the floors 0 to n - 1 from the ground floor up.
    int expected = 0;
    bool gaps = false;
    std::string list;
    for (const auto& [index, n] : count) {
        if (n > 1) {
            out.push_back({Severity::Error,
                           std::to_string(n) + " floors have the index " + std::to_string(index)});
        }
        // Indices 0, 1, 3 are compared with 0, 1, 2 and differ at the 3, so the message expects 0
        // to 2. A lowest index other than 0 counts as a gap as well. Doubled floors do not: 0, 0,
        // 1 gives the error above but no warning. Once a gap is found expected stops counting,
        // which no longer matters.
        gaps = gaps || index != expected++;
        list += (list.empty() ? "" : ", ") + std::to_string(index);
    }
    // A gap implies at least one index, so count.size() - 1 cannot wrap below zero here.
    if (gaps) {
        out.push_back({Severity::Warning, "the floor indices " + list +
                                              " have gaps (expected 0 to " +
                                              std::to_string(count.size() - 1) + ")"});
    }
}

// Survivor spawn points are named by their place in the list, counted from 1, and enemy ones by
// their id.
void CheckSpawns(const World& world, const std::set<int>& floors, std::vector<MapFinding>& out) {
    if (world.playerSpawnPoints.empty())
        out.push_back({Severity::Error, "the map has no survivor spawn point"});
    for (std::size_t i = 0; i < world.playerSpawnPoints.size(); ++i) {
        const int floor = world.playerSpawnPoints[i].floor;
        if (floors.count(floor) == 0) {
            out.push_back({Severity::Error, "survivor spawn point " + std::to_string(i + 1) +
                                                " stands on floor " + std::to_string(floor) +
                                                ", which the map does not have"});
        }
    }
    for (const EnemySpawnPoint& e : world.enemySpawnPoints) {
        if (floors.count(e.floor) == 0) {
            out.push_back({Severity::Error, "enemy spawn point (id " + std::to_string(e.id) +
                                                ") stands on floor " + std::to_string(e.floor) +
                                                ", which the map does not have"});
        }
    }
}

// Gives one finding per shared id, not one per object: three props with the same id make a single
// error that lists all three.
void CheckIds(const std::map<int, std::vector<std::string>>& ids, std::vector<MapFinding>& out) {
    for (const auto& [id, objects] : ids) {
        if (objects.size() < 2)
            continue;
        std::string list;
        for (const std::string& o : objects)
            list += (list.empty() ? "" : ", ") + o;
        out.push_back({Severity::Error, "id " + std::to_string(id) + " is used by " +
                                            std::to_string(objects.size()) + " objects: " + list});
    }
}

// A staircase leads to the nearest visible floor in its direction; with none it is switched off.
void CheckStairs(const World& world, const StairDirection& stairs, std::vector<MapFinding>& out) {
    for (const Floor& f : world.worldData) {
        for (const Entity& e : f.props) {
            // The callback is also asked about props without a name, which it receives as an empty
            // string.
            const int direction = stairs(e.objectName.value_or(""));
            if (direction == 0)
                continue;
            // It is enough that some visible floor lies in the direction, since any such floor
            // means a nearest one exists. The comparison is strict, so the staircase's own floor
            // never counts. With floors 0 and 1 visible and 2 hidden, stairs up from 0 pass and
            // stairs up from 1 are reported.
            const bool leads = std::any_of(
                world.worldData.begin(), world.worldData.end(), [&](const Floor& other) {
                    return !other.hiddenFloor &&
                           (direction > 0 ? other.index > f.index : other.index < f.index);
                });
            if (!leads) {
                out.push_back({Severity::Warning, "stairs " + NameOf(e) + " on floor " +
                                                      std::to_string(f.index) + " lead " +
                                                      (direction > 0 ? "up" : "down") +
                                                      " to no visible floor"});
            }
        }
    }
}

// Looks ids up across the whole map, so a target on another floor is fine. Each mention of an
// unknown id gets its own warning.
void CheckTargets(const World& world, const std::map<int, std::vector<std::string>>& ids,
                  std::vector<MapFinding>& out) {
    for (const Floor& f : world.worldData) {
        for (const Entity& e : f.props) {
            if (!e.objectData)
                continue;
            for (int target : TargetsOf(*e.objectData)) {
                if (ids.count(target) == 0) {
                    out.push_back(
                        {Severity::Warning, NameOf(e) + " on floor " + std::to_string(f.index) +
                                                " names the id " + std::to_string(target) +
                                                ", which no object has"});
                }
            }
        }
    }
}

}  // namespace

// The count is tested first, so the loop over the sizes only runs on an allowed number of floors.
std::string CheckMapLimits(const World& world) {
    if (!protocol::FloorCountAllowed(world.worldData.size()))
        return protocol::FloorCountMessage(world.worldData.size());
    for (const Floor& f : world.worldData) {
        if (!protocol::FloorSizeAllowed(f.width, f.height))
            return protocol::FloorSizeMessage(f.index, f.width, f.height);
    }
    return "";
}

std::vector<MapFinding> ValidateMap(const World& world, const StairDirection& stairs) {
    std::vector<MapFinding> out;
    // Past the floor count the map is refused whatever else it holds; a list of one finding per
    // floor of thousands would only hide that.
    if (!protocol::FloorCountAllowed(world.worldData.size()))
        return {{Severity::Error, protocol::FloorCountMessage(world.worldData.size())}};
    // Every other limit, not only the first: an author fixes them all at once.
    for (const Floor& f : world.worldData) {
        if (!protocol::FloorSizeAllowed(f.width, f.height))
            out.push_back(
                {Severity::Error, protocol::FloorSizeMessage(f.index, f.width, f.height)});
    }
    CheckFloors(world, out);
    // Doubled indices collapse in the set, so a spawn point on a doubled floor is not reported a
    // second time for it.
    std::set<int> floors;
    for (const Floor& f : world.worldData)
        floors.insert(f.index);
    CheckSpawns(world, floors, out);
    const std::map<int, std::vector<std::string>> ids = ObjectsById(world);
    CheckIds(ids, out);
    // Calling an empty std::function throws, so the check is skipped when no callback was given.
    if (stairs)
        CheckStairs(world, stairs, out);
    CheckTargets(world, ids, out);
    return out;
}

}  // namespace hf::mapdata
