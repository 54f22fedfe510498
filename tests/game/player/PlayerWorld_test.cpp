// The character with the real world manager: floors, the player lists and what the world
// asks of its actors.

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"

#include "game/player/PlayerHarness.h"
#include "game/world/IActor.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player::test {
namespace {

// Fixture for one character in a world of two floors. Tests spawn the character through an offline
// peer, drive it through static WorldManager calls, its own RPCs or walking input, and let frames
// pass before they read the floor index, position and player lists.
class PlayerWithWorld : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        // The floors are set before AddWorld() is called. Floor 1 is centred 50 units to the right
        // of floor 0, and the position checks below rely on that distance.
        floorCenters = {{0, 0}, {50, 0}};
        manager = &AddWorld();
    }
    world::WorldManager* manager = nullptr;
};

TEST_F(PlayerWithWorld, FloorChangesUseTheWorldFloorsAndMembership) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer, {3, 4, 0});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(world::WorldManager::myPlayer.Get(), &p->gameObject());

    world::WorldManager::SetFloorIndex(1, true);
    Frames(2);
    EXPECT_EQ(p->floorIndex, 1);
    // A floor change keeps the offset from the floor centre: x was 3 on the floor centred at 0, so
    // it is 50 + 3 = 53 here.
    EXPECT_NEAR(p->transform().position().x, 53.0f, 1e-3f);
    ASSERT_NE(p->GetComponent<world::WorldEntity>(), nullptr);
    EXPECT_EQ(p->GetComponent<world::WorldEntity>()->floorIndex, 1);
    EXPECT_EQ(world::WorldManager::currentFloorIndex, 1);

    // Valid indices are 0 and 1, so 2 is one past the end and must leave the character on floor 1.
    p->RPCChangeFloor(2, true);  // the world has two floors
    Frames(2);
    EXPECT_EQ(p->floorIndex, 1);
}

TEST_F(PlayerWithWorld, WorldSeesTheCharacterStateInItsLists) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(world::WorldManager::allPlayers.size(), 1u);
    EXPECT_EQ(world::WorldManager::activePlayers.size(), 1u);
    // The character's own object is the actor; its trigger children are not, so a staircase
    // or the exit reacts to the footprint and not to the wider sensor or hurt box.
    EXPECT_EQ(p->hurtboxCollider->gameObject().GetComponent<world::IActor>(), nullptr);
    EXPECT_EQ(p->ambientZoneDetector->GetComponent<world::IActor>(), nullptr);
    auto* detector = p->ambientZoneDetector->GetComponent<world::AmbientZoneDetector>();
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(detector->owner.Get(), &p->gameObject());
    world::IActor* actor = p->gameObject().GetComponent<world::IActor>();
    ASSERT_NE(actor, nullptr);
    const world::ActorState state = actor->GetActorState();
    EXPECT_TRUE(state.isPlayer);
    EXPECT_TRUE(state.isLocalPlayer);
    EXPECT_EQ(state.hideID, -1);

    actor->Escape();
    Frames(2);
    EXPECT_TRUE(p->isEnd());
    EXPECT_TRUE(actor->GetActorState().hasEscaped);
    EXPECT_TRUE(world::WorldManager::activePlayers.empty());
    EXPECT_TRUE(world::WorldManager::survivorPlayers.empty());
}

TEST_F(PlayerWithWorld, StairsTakeTheFootprintNotTheWiderSensor) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    Frames(25, 0.1f);
    p->RPCStartSession();
    Frames(3);
    ASSERT_TRUE(p->canInteract()) << "the interaction sensor is on";
    GameObject& stairs = GameObject::Create("Stairs");
    stairs.transform().SetPosition({1.5f, 0, 0});
    // Each peer has its own physics layer, so the stairs must be on this peer's layer to meet its
    // character.
    stairs.SetLayer(peer.layer);
    auto& box = stairs.AddComponent<BoxCollider2D>();
    box.SetSize({0.5f, 0.5f});
    box.SetIsTrigger(true);
    stairs.AddComponent<world::Portal>().targetFloor = 1;
    // These frames give a wrong trigger time to show: if the sensor counted as an actor, the
    // character would already be on floor 1.
    Frames(10);
    EXPECT_EQ(p->floorIndex, 0) << "only the sensor reaches the stairs";
    core::InputManager::movement = {1, 0};
    Frames(30);
    core::InputManager::movement = {0, 0};
    Frames(2);
    EXPECT_EQ(p->floorIndex, 1) << "the body walked onto them";
    // The character touched the stairs to the right of floor 0's centre, so it must arrive to the
    // right of floor 1's centre at x 50.
    EXPECT_GT(p->transform().position().x, 50.0f) << "keeping its place relative to the floor";
}

}  // namespace
}  // namespace hf::player::test
