/*
 * Builds small game worlds in code and steps them by hand, so that a test can place a monster and
 * survivors and watch what they do. Component types are registered before the templates load, and
 * the path system borrows a collision tester built over the application's physics. A test then
 * lays out floors, adds walls, scans, and spawns characters. The scan has to follow the walls
 * because the graphs keep what it found. Each spawn also runs one frame, so a monster already
 * present advances by a tick.
 */
#pragma once

// A headless world for the monster: floors side by side with their stairs, one grid graph per
// floor scanned against the physics walls, the Pig Killer template, survivors from the player
// template, and a hand-driven clock (every frame is one fixed step).

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathFollower.h"
#include "engine/pathfinding/PathfindingComponents.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsGridCollision.h"
#include "engine/render/RenderComponents.h"

#include "game/ai/AiComponents.h"
#include "game/ai/Enemy.h"
#include "game/ai/EnemyData.h"
#include "game/ai/EnemyFSMHandler.h"
#include "game/ai/EnemySensors.h"
#include "game/input/InputManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"
#include "game/world/WorldScene.h"

namespace hf::ai::test {

// At 20 frames to the simulated second, a delay of 0.1 s takes two frames and a limit of 400
// frames stands for 20 s.
constexpr float DT = 0.05f;

class MonsterWorld : public ::testing::Test {
protected:
    // Must exceed the floor size, or neighbours overlap: with the default 24 units, floor 0 ends
    // at x = 12 and the next begins at x = 88.
    static constexpr float FLOOR_SPACING = 100.0f;
    static constexpr int WALL_LAYER = world::WorldLayers::OBSTACLE;

    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterRenderComponents();
        RegisterPathfindingComponents();
        RegisterAnimComponents();
        world::RegisterWorldComponents();
        player::PlayerCharacter::RegisterComponents();
        RegisterAiComponents();
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/PlayerCharacter.json");
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/pig_killer.json");
        // Static state outlives a test, so movement left over from an earlier one would carry into
        // this one.
        core::InputManager::movement = Vec2::Zero();
        // A fixed seed makes the random draws repeat from run to run; a test that needs another
        // sequence seeds again.
        Random::InitState(1);
        collision = std::make_unique<PhysicsGridCollision>(Physics2D::Of(app));
        // Passed as a raw pointer; the fixture keeps ownership.
        paths.SetCollisionTester(collision.get());
    }

    void TearDown() override {
        if (GameObject* w = worldObject.Get())
            Destroy(*w);
        app.FlushDestroyed();
        world::WorldManager::myPlayer.Reset();
    }

    // Floors with these indices, side by side, each `size` units square; stairs up at
    // (+4, +4) and down at (-4, +4) from each centre, linked to the next floor of the list.
    world::WorldManager& AddWorld(const std::vector<int>& indices, float size = 24.0f) {
        GameObject& go = GameObject::Create("World Manager");
        worldObject = go;
        auto& wm = go.AddComponent<world::WorldManager>();
        wm.leaveRoom = [] {};
        for (std::size_t i = 0; i < indices.size(); ++i) {
            GameObject& f = GameObject::Create("Floor " + std::to_string(indices[i]));
            f.transform().SetPosition(Vec3(Center(static_cast<int>(i))));
            f.transform().SetParent(&go.transform(), true);
            world::Floor floor;
            floor.index = indices[i];
            floor.floorTransform = f;
            floor.floorSize = {size, size};
            wm.floors.push_back(floor);
            // Graphs follow the order of the list, not the floor numbers: with {0, 3, 4}, floor 4
            // gets graph 2.
            GridGraph& g = paths.AddGridGraph();
            g.name = world::WorldLoader::GridName(indices[i]);
            g.center = Vec3(Center(static_cast<int>(i)));
            g.collision.diameter = 0.3f;
            // Only the wall layer closes nodes, so an object on another layer leaves the grid
            // beneath it walkable.
            g.collision.mask = 1u << WALL_LAYER;
            g.SetDimensions(static_cast<int>(size / 0.5f), static_cast<int>(size / 0.5f), 0.5f);
        }
        // Runs after the last push_back, since AddPortal takes references into wm.floors that a
        // growing vector would invalidate. Writing i + 1 < size() also keeps an empty list from
        // wrapping below zero. The first floor gets no stairs down and the last none up.
        for (std::size_t i = 0; i + 1 < indices.size(); ++i) {
            wm.floors[i].portalUpstairs = AddPortal(wm.floors[i], {4, 4}, indices[i + 1]);
            wm.floors[i + 1].portalDownstairs = AddPortal(wm.floors[i + 1], {-4, 4}, indices[i]);
        }
        return wm;
    }
    // Takes the place in the list, not the floor's index: in {0, 2, 5}, floor 5 lies at x = 200.
    static Vec2 Center(int position) { return {FLOOR_SPACING * static_cast<float>(position), 0}; }

    world::Portal& AddPortal(world::Floor& floor, Vec2 offset, int target) {
        GameObject& p = GameObject::Create("Stairs", &floor.floorTransform->transform());
        p.transform().SetPosition(Vec3(floor.center() + offset));
        auto& portal = p.AddComponent<world::Portal>();
        portal.currentFloor = floor.index;
        portal.targetFloor = target;
        return portal;
    }

    // A solid wall box (world units) that blocks paths and sight.
    GameObject& AddWall(Vec2 center, Vec2 size) {
        GameObject& w = GameObject::Create("Wall");
        w.SetLayer(WALL_LAYER);
        w.transform().SetPosition(Vec3(center));
        w.AddComponent<BoxCollider2D>().SetSize(size);
        if (GameObject* root = worldObject.Get())
            w.transform().SetParent(&root->transform(), true);
        return w;
    }

    // Scans the grids once the walls stand.
    void Scan() {
        // Walls were placed through their transforms; the physics side must take over those
        // positions before the scan tests nodes against it.
        Physics2D::Of(app).SyncTransforms();
        paths.Scan();
    }

    Enemy& SpawnMonster(Vec2 at, int floor = 0, float facing = 0.0f) {
        GameObject& go = templates.Instantiate("Pig Killer", Vec3(at), facing);
        go.GetComponent<world::WorldEntity>()->floorIndex = floor;
        Enemy* e = go.GetComponent<Enemy>();
        EXPECT_NE(e, nullptr);
        Frame();
        return *e;
    }

    player::PlayerCharacter& SpawnSurvivor(Vec2 at, int floor = 0) {
        GameObject& go = templates.Instantiate("PlayerCharacter", Vec3(at), 0.0f);
        auto* p = go.GetComponent<player::PlayerCharacter>();
        p->floorIndex = floor;
        Frame();
        // Written again so that the requested floor holds whatever the first frame did to it.
        p->floorIndex = floor;
        return *p;
    }

    void Frame() { app.RunFrame(DT); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // Runs frames until pred holds (at most maxFrames); true when it did.
    template <class Pred>
    bool RunUntil(Pred pred, int maxFrames) {
        // Tests before each frame and once more after the last, so a condition that already holds
        // costs no frame.
        for (int i = 0; i < maxFrames; ++i) {
            if (pred())
                return true;
            Frame();
        }
        return pred();
    }

    // Keeps the monster where it stands, facing where it faces.
    static void Pin(Enemy& e) {
        e.data->movementSpeed = 0.0f;
        e.aiLerpComponent->enableRotation = false;
    }
    static EnemyFSMHandler& Mind(Enemy& e) { return *e.stateMachine; }
    static EnemySensor& Sensor(Enemy& e) { return *e.enemySensor; }
    static const std::string& StateName(Enemy& e) { return Mind(e).fsm()->ActiveStateName(); }

    // Declared first and so destroyed last, after the collision tester built over its physics.
    Application app{
        ApplicationOptions{.headless = true, .fixedFrameTime = DT, .fixedDeltaTime = DT}};
    TemplateLibrary templates;
    PathfindingSystem paths;
    std::unique_ptr<PhysicsGridCollision> collision;
    // Empty until AddWorld runs, which is why AddWall and TearDown check it first.
    Ref<GameObject> worldObject;
};

}  // namespace hf::ai::test
