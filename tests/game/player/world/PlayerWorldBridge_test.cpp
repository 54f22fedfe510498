// The character tied to the world manager: floors, the player lists and the actor hooks.

#include "game/player/world/PlayerWorldBridge.h"

#include <gtest/gtest.h>

#include "game/player/PlayerHarness.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player::test {
namespace {

// Floor i sits at x = 50 * i, so a change of floor shows as a shift of 50 in x. The bridge is
// created last in SetUp, once the manager has its floors, and is released before the base fixture
// takes the world down.
class PlayerWorldBridgeTest : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        GameObject& managerObj = GameObject::Create("World Manager");
        manager = &managerObj.AddComponent<world::WorldManager>();
        for (int i = 0; i < 2; ++i) {
            GameObject& f = GameObject::Create("Floor" + std::to_string(i));
            f.transform().SetPosition({50.0f * static_cast<float>(i), 0, 0});
            world::Floor floor;
            floor.index = i;
            floor.floorTransform = f;
            manager->floors.push_back(floor);
        }
        bridge = std::make_unique<PlayerWorldBridge>();
    }
    void TearDown() override {
        bridge.reset();
        PlayerWorld::TearDown();
    }
    world::WorldManager* manager = nullptr;
    std::unique_ptr<PlayerWorldBridge> bridge;
};

TEST_F(PlayerWorldBridgeTest, FloorChangesUseTheWorldFloorsAndMembership) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer, {3, 4, 0});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(world::WorldManager::myPlayer.Get(), &p->gameObject());

    world::WorldNet::localPlayerChangeFloor(1, true);
    Frames(2);
    EXPECT_EQ(p->floorIndex, 1);
    // The character keeps its offset from the floor: x = 3 on floor 0 becomes 50 + 3 = 53 on floor
    // 1.
    EXPECT_NEAR(p->transform().position().x, 53.0f, 1e-3f);
    ASSERT_NE(p->GetComponent<world::WorldEntity>(), nullptr);
    EXPECT_EQ(p->GetComponent<world::WorldEntity>()->floorIndex, 1);
    EXPECT_EQ(world::WorldManager::currentFloorIndex, 1);

    // Index 2 is one past the last floor, so the request is dropped and the character stays on
    // floor 1.
    p->RPCChangeFloor(2, true);  // the world has two floors
    Frames(2);
    EXPECT_EQ(p->floorIndex, 1);
}

TEST_F(PlayerWorldBridgeTest, WorldSeesTheCharacterStateInItsLists) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(world::WorldManager::allPlayers.size(), 1u);
    EXPECT_EQ(world::WorldManager::activePlayers.size(), 1u);
    // A child collider (what a staircase or the exit touches) reports its character.
    auto state = world::WorldNet::actorOf(p->hurtboxCollider->gameObject());
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->isPlayer);
    EXPECT_TRUE(state->isLocalPlayer);
    EXPECT_EQ(state->hideID, -1);

    // The escape is reported on the child collider but must land on the character that owns it. It
    // takes the character out of both the active and the survivor list.
    world::WorldNet::playerEscape(p->hurtboxCollider->gameObject());
    Frames(2);
    EXPECT_TRUE(p->isEnd());
    EXPECT_TRUE(world::WorldNet::actorOf(p->gameObject())->hasEscaped);
    EXPECT_TRUE(world::WorldManager::activePlayers.empty());
    EXPECT_TRUE(world::WorldManager::survivorPlayers.empty());

    // An object with no character behind it gives an empty optional, not a default state, so
    // callers have to test the result before reading it.
    GameObject& other = GameObject::Create("Crate");
    EXPECT_FALSE(world::WorldNet::actorOf(other).has_value());
}

TEST_F(PlayerWorldBridgeTest, HooksGoBackWhenTheLastBridgeEnds) {
    {
        // The hooks are static and shared by the bridges. The end of this one must leave them set
        // while the fixture's bridge lives.
        PlayerWorldBridge inner;  // the application and its game object may both hold one
    }
    EXPECT_TRUE(static_cast<bool>(PlayerHooks::floorCount)) << "the outer bridge still holds";
    EXPECT_TRUE(static_cast<bool>(world::WorldManager::findPlayers));
    bridge.reset();
    EXPECT_FALSE(static_cast<bool>(PlayerHooks::floorCount));
    EXPECT_FALSE(static_cast<bool>(world::WorldManager::findPlayers));
    // Asking with no bridge left must give an empty answer instead of calling the emptied hook.
    GameObject& go = GameObject::Create("Anything");
    EXPECT_FALSE(world::WorldNet::actorOf(go).has_value());
}

}  // namespace
}  // namespace hf::player::test
