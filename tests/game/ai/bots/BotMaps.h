// Small maps for bot matches, written as the plain map form and read back by the map reader,
// and the templates a match needs, loaded once per process.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathfindingComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderComponents.h"

#include "game/ai/AiComponents.h"
#include "game/mapdata/MapRecords.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldScene.h"

namespace hf::ai::bots::test {

// The world's, the character's and the monster's templates.
inline TemplateLibrary& MatchTemplates() {
    static TemplateLibrary* lib = [] {
        RegisterPhysicsComponents();
        RegisterRenderComponents();
        RegisterPathfindingComponents();
        RegisterAnimComponents();
        world::RegisterWorldComponents();
        player::PlayerCharacter::RegisterComponents();
        RegisterAiComponents();
        auto* l = new TemplateLibrary();
        // Templates of modules above this one may fail to load; a match needs none of them.
        (void)world::LoadWorldTemplates(*l);
        return l;
    }();
    return *lib;
}

class TestMap {
public:
    explicit TestMap(const std::string& id, int generators) {
        j_["mapInfo"] = {{"jsonAPIVersion", 1}, {"mapName", id},
                         {"description", ""},   {"maxGenerators", generators},
                         {"author", "test"},    {"version", "1"},
                         {"mapID", id}};
        j_["worldData"] = nlohmann::json::array();
        j_["playerSpawnPoints"] = nlohmann::json::array();
        j_["enemySpawnPoints"] = nlohmann::json::array();
    }

    // A floor `w` by `h` units centred at (x, 0); returns its index.
    int Floor(int w, int h, float x = 0.0f) {
        const int index = static_cast<int>(j_["worldData"].size());
        j_["worldData"].push_back({{"width", w},
                                   {"height", h},
                                   {"index", index},
                                   {"hiddenFloor", false},
                                   {"position", {{"x", x}, {"y", 0.0}}},
                                   {"props", nlohmann::json::array()}});
        return index;
    }
    // Places a catalogue object; returns its map id.
    int Add(int floor, const std::string& name, float x, float y, float angle = 0.0f,
            nlohmann::json data = nullptr) {
        const int id = nextId_++;
        j_["worldData"][static_cast<std::size_t>(floor)]["props"].push_back(
            {{"objectName", name},
             {"resID", nullptr},
             {"castShadows", true},
             {"canInteract", true},
             {"id", id},
             {"isStatic", false},
             {"position", {{"x", x}, {"y", y}, {"z", 0.0}}},
             {"scale", {{"x", 0.0}, {"y", 0.0}, {"z", 0.0}}},
             {"angle", angle},
             {"objectData", std::move(data)}});
        return id;
    }
    // A row of wall pieces (2 units each, the last one overlapping) from x0 to x1 along y.
    void WallRow(int floor, float x0, float x1, float y) {
        for (float x = x0 + 1.0f;; x += 2.0f) {
            Add(floor, "Wall", std::min(x, x1 - 1.0f), y);
            if (x >= x1 - 1.0f - 1e-3f)
                break;
        }
    }
    // A column of wall pieces from y0 to y1 along x.
    void WallColumn(int floor, float x, float y0, float y1) {
        for (float y = y0 + 1.0f;; y += 2.0f) {
            Add(floor, "Wall", x, std::min(y, y1 - 1.0f), 90.0f);
            if (y >= y1 - 1.0f - 1e-3f)
                break;
        }
    }
    // A door locked with the key `keyID`, and the key.
    int KeyDoor(int floor, float x, float y, float angle, const std::string& keyID) {
        return Add(floor, "Key Door", x, y, angle,
                   {{"_type", "Hollowfen.Gameplay.World.Data.DoorData, Hollowfen"},
                    {"keyName", "Key"},
                    {"keyID", keyID}});
    }
    int Key(int floor, float x, float y, const std::string& keyID) {
        return Add(
            floor, "Key", x, y, 0.0f,
            {{"_type", "Hollowfen.Gameplay.World.Data.KeyData, Hollowfen"}, {"keyID", keyID}});
    }
    void Spawn(float x, float y, int floor = 0) {
        j_["playerSpawnPoints"].push_back({{"forEnemy", false},
                                           {"floor", floor},
                                           {"id", 0},
                                           {"isStatic", false},
                                           {"position", {{"x", x}, {"y", y}, {"z", 0.0}}},
                                           {"scale", {{"x", 1.0}, {"y", 1.0}, {"z", 1.0}}},
                                           {"angle", 0.0},
                                           {"objectData", nullptr}});
    }
    // A monster released when the match starts (spawn type 0).
    void Monster(float x, float y, int floor = 0, int spawnType = 0) {
        j_["enemySpawnPoints"].push_back({{"enemyType", "Pig Killer"},
                                          {"spawnType", spawnType},
                                          {"floor", floor},
                                          {"id", nextId_++},
                                          {"isStatic", false},
                                          {"position", {{"x", x}, {"y", y}, {"z", 0.0}}},
                                          {"scale", {{"x", 1.0}, {"y", 1.0}, {"z", 1.0}}},
                                          {"angle", 0.0},
                                          {"objectData", nullptr}});
    }

    std::string Text() const { return j_.dump(2); }
    std::shared_ptr<const mapdata::World> Build() const {
        return std::make_shared<const mapdata::World>(mapdata::World::Read(Text()));
    }

private:
    nlohmann::json j_;
    int nextId_ = 1;
};

// One floor, 16 by 12: the survivors start in the north, a generator in the west, the exit in
// a wall across the south.
inline TestMap OneRoomMap(int generators = 1) {
    TestMap m("bot-room", generators);
    const int f = m.Floor(16, 12);
    m.WallRow(f, -8.0f, -0.6f, -3.0f);
    m.WallRow(f, 0.6f, 8.0f, -3.0f);
    m.Add(f, "Exit Door", 0.0f, -3.0f);
    m.Add(f, "Generator", -5.0f, 2.0f);
    if (generators > 1)
        m.Add(f, "Generator", 5.0f, 2.0f);
    m.Spawn(0.0f, 4.0f);
    m.Spawn(1.0f, 4.0f);
    return m;
}

}  // namespace hf::ai::bots::test
