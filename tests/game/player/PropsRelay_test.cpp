// Doors and items played by two clients over a real relay started in-process: each peer keeps
// its own copy of the props (its own scope and physics layer), and every relayed action must
// leave both copies alike.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/net/NetHarness.h"
#include "engine/physics/BoxCollider2D.h"

#include "game/items/ItemEffectBase.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/PlayerHarness.h"
#include "game/props/Door.h"

namespace hf::player::test {
namespace {

using items::ItemObjectBase;
using props::Door;

// Fixture for two clients in one process, joined through an embedded relay server. Props are not
// spawned over the network: the helpers build one copy per peer with the same id and register it
// in that peer's scope, so an action naming the id finds the local copy on each side. A test calls
// Room() first, then places props, acts through a player's RPCs and pumps until both copies show
// the result.
class PropsRelay : public PlayerWorld {
protected:
    static constexpr int DOOR = 50;

    void SetUp() override {
        PlayerWorld::SetUp();
        std::string error;
        server = relay::EmbeddedServer::Start(net::test::TestServerConfig(), &error);
        ASSERT_NE(server, nullptr) << error;
    }
    void TearDown() override {
        PlayerWorld::TearDown();
        // The order matters: characters hold raw propScope pointers into these scopes and the
        // clients talk to the server, so both must outlive the base teardown.
        scopes.clear();
        server.reset();
    }

    // Two peers in one room, each with its character at (0, 3 i) and its own prop scope.
    void Room() {
        for (int i = 0; i < 2; ++i) {
            Peer& p = AddPeer(net::test::TestClient::Fast());
            scopes.push_back(std::make_unique<interaction::ExecutableScope>());
            ASSERT_TRUE(p.client.ConnectToAddress("127.0.0.1", server->Port()));
            ASSERT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
            // Peer 0 creates the room and peer 1 joins it by name. The wait below, inside the
            // loop, makes sure the room exists before the second peer asks for it.
            ASSERT_TRUE(i == 0 ? p.client.CreateRoom("props", {}) : p.client.JoinRoom("props"));
            ASSERT_TRUE(PumpUntil([&] { return p.client.InRoom(); }));
        }
        // Characters are created in a second loop, once both clients are in the room.
        for (int i = 0; i < 2; ++i)
            peers[i]->client.Instantiate("PlayerCharacter", {0, 3.0f * i, 0}, 0.0f, 0,
                                         {0.0f, int32_t{0}});
        // Waits for four copies in all, two on each peer, each at 100 hitpoints, so that a test
        // starts from a state both sides share.
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : peers) {
                const auto all = p->All();
                if (all.size() != 2 || all[0]->hitpoints() != 100 || all[1]->hitpoints() != 100)
                    return false;
            }
            return true;
        }));
        // The copy of the remote player gets the scope too. A relayed action runs on that copy,
        // which must find the props of the peer it lives on and not those of the sender.
        for (std::size_t i = 0; i < 2; ++i) {
            for (PlayerCharacter* c : peers[i]->All())
                c->propScope = scopes[i].get();
        }
    }
    int Actor(std::size_t i) { return peers[i]->client.LocalActor(); }
    // Peer i's copy of the character owned by peer owner.
    PlayerCharacter* Copy(std::size_t i, std::size_t owner) {
        return peers[i]->OwnedBy(Actor(owner));
    }

    // The same door on both peers at `at`.
    std::vector<Door*> Doors(int id, Vec3 at) {
        std::vector<Door*> out;
        for (std::size_t i = 0; i < 2; ++i) {
            GameObject& go = GameObject::Create("door");
            go.transform().SetPosition(at);
            GameObject& leaf = GameObject::Create("Leaf", &go.transform());
            leaf.AddComponent<BoxCollider2D>().SetSize({1.0f, 0.25f});
            Door& d = go.AddComponent<Door>();
            d.leaf = leaf;
            d.SetID(id);
            // Done after the leaf is attached, so that the recursion reaches it. Both doors stand
            // at the same point, and separate layers keep one peer's character from bumping into
            // the other peer's door.
            SetLayerRecursively(go, peers[i]->layer);
            scopes[i]->Add(d);
            out.push_back(&d);
        }
        Frame();
        return out;
    }
    // The same item on both peers at `at`.
    std::vector<ItemObjectBase*> Items(int id, const std::string& kind, const std::string& itemID,
                                       Vec3 at = {6, 6, 0}) {
        std::vector<ItemObjectBase*> out;
        for (std::size_t i = 0; i < 2; ++i) {
            GameObject& go = GameObject::Create("item");
            go.transform().SetPosition(at);
            GameObject& shown = GameObject::Create("Item", &go.transform());
            // Every item gets this component whatever its kind. The kind goes only into itemName,
            // so a "Medkit" made here differs from a "Key" by name and ids alone.
            go.AddComponent<items::Key>();
            auto& it = go.AddComponent<ItemObjectBase>();
            it.itemData.itemName = kind;
            // There are two ids: this string is matched against a door's SetUniqueItemID, while
            // the number given to SetID is the map id used by RPCs and inventory lists.
            it.SetItemID(itemID);
            it.itemTransform = shown;
            it.SetID(id);
            SetLayerRecursively(go, peers[i]->layer);
            scopes[i]->Add(it);
            out.push_back(&it);
        }
        Frame();
        return out;
    }
    // Peer i's copy of owner's inventory, as map ids.
    std::vector<int> Inventory(std::size_t i, std::size_t owner) {
        std::vector<int> ids;
        // A null entry becomes -1 instead of being skipped, so size checks still count it and
        // comparisons with expected ids fail on it.
        for (const auto& r : Copy(i, owner)->inventoryList)
            ids.push_back(r ? r->ID() : -1);
        return ids;
    }

    std::unique_ptr<relay::EmbeddedServer> server;
    std::vector<std::unique_ptr<interaction::ExecutableScope>> scopes;
};

TEST_F(PropsRelay, ADoorOpenedByOneOpensOnBothToTheSideOfItsUser) {
    Room();
    // Between the two characters: the first stands below the door, the second above.
    std::vector<Door*> d = Doors(DOOR, {0, 1.5f, 0});
    peers[0]->Local()->RPCInteract(DOOR, "Open Door");
    ASSERT_TRUE(PumpUntil([&] { return d[0]->isOpen() && d[1]->isOpen(); }));
    // The sign tells the user's side. The first player stands at y 0, below the door at y 1.5,
    // which gives -1; the second stands at y 3 and gives 1 below.
    EXPECT_EQ(d[0]->openState(), -1);
    EXPECT_EQ(d[1]->openState(), -1);
    peers[1]->Local()->RPCInteract(DOOR, "Close Door");
    peers[1]->Local()->RPCInteract(DOOR, "Open Door");
    // The state was -1 before the two calls, so waiting for 1 cannot succeed on the old opening;
    // the door must have closed and opened again.
    ASSERT_TRUE(PumpUntil([&] { return d[0]->openState() == 1 && d[1]->openState() == 1; }));
}

TEST_F(PropsRelay, FiveBlowsOfTheMonsterBreakTheDoorOnceOnBothPeers) {
    Room();
    std::vector<Door*> d = Doors(DOOR, {4, 0, 0});
    int destroyed[2] = {0, 0};
    auto s0 = d[0]->onDestroy.Subscribe([&] { ++destroyed[0]; });
    auto s1 = d[1]->onDestroy.Subscribe([&] { ++destroyed[1]; });
    // A survivor's blow is refused everywhere.
    peers[1]->Local()->RpcBashDoor(DOOR);
    // A refusal produces nothing to wait for, so the test pumps for a fixed time and then checks
    // that nothing changed.
    PumpFor(200);
    EXPECT_EQ(d[0]->hp, 5);
    EXPECT_EQ(d[1]->hp, 5);
    // The master turns the second player into the monster.
    Copy(0, 1)->RPCSetEnemy();
    // Both copies must show the monster before the blows are sent. A peer that still saw a
    // survivor would refuse some of them, and the two doors would end with different hp.
    ASSERT_TRUE(PumpUntil([&] { return Copy(0, 1)->isEnemy() && Copy(1, 1)->isEnemy(); }));
    // Six blows meet 5 hp: the fifth brings it to 0, and the sixth must neither take it below 0
    // nor raise onDestroy again.
    for (int i = 0; i < 6; ++i)
        peers[1]->Local()->RpcBashDoor(DOOR);
    ASSERT_TRUE(PumpUntil([&] { return d[0]->isDestroyed() && d[1]->isDestroyed(); }));
    // Leaves time for the sixth blow to arrive before the events are counted.
    PumpFor(200);
    EXPECT_EQ(destroyed[0], 1);
    EXPECT_EQ(destroyed[1], 1);
    EXPECT_EQ(d[0]->hp, 0);
    EXPECT_EQ(d[1]->hp, 0);
}

TEST_F(PropsRelay, AKeyBoundDoorOpensWithItsKeyWhichIsConsumedOnBothPeers) {
    Room();
    std::vector<Door*> d = Doors(DOOR, {0, 1.5f, 0});
    for (Door* x : d) {
        x->SetRequiredItemName("Key");
        x->SetUniqueItemID("k1");
    }
    std::vector<ItemObjectBase*> key = Items(60, "Key", "k1");
    PlayerCharacter* me = peers[1]->Local();
    // None of these may open or lock the door: it is bound to a key that is not held yet. The blow
    // that follows comes from a survivor and does not count either.
    for (const char* a : {"Close Door", "Lock", "Unlock", "Open Door"})
        me->RPCInteract(DOOR, a);
    me->RpcBashDoor(DOOR);
    // Using a key not held is refused; then it is taken and used.
    me->RPCUseItem(60, DOOR);
    me->RPCInteract(60, "Interact");
    // The pickup is sent after the refused calls, so its arrival on both peers marks the point
    // from which their effects are checked.
    ASSERT_TRUE(
        PumpUntil([&] { return Inventory(0, 1).size() == 1 && Inventory(1, 1).size() == 1; }));
    for (Door* x : d) {
        EXPECT_FALSE(x->isOpen());
        EXPECT_FALSE(x->isLocked);
        EXPECT_TRUE(x->requiresItem());
    }
    // Taking an item hides its shown child only. The item object itself stays, which is why
    // consumed() can still be read after the key is used.
    EXPECT_FALSE(key[0]->itemTransform->activeSelf());
    me->RPCUseItem(60, DOOR);
    ASSERT_TRUE(PumpUntil([&] { return d[0]->isOpen() && d[1]->isOpen(); }));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(key[i]->consumed()) << "peer " << i;
        EXPECT_TRUE(Inventory(i, 1).empty()) << "peer " << i;
        // The second player stands above the door: it opens toward them.
        EXPECT_EQ(d[i]->openState(), 1) << "peer " << i;
    }
}

TEST_F(PropsRelay, TwoPickupsAtOnceTheFirstRelayedWinsOnBothPeers) {
    Room();
    std::vector<ItemObjectBase*> item = Items(61, "Medkit", "");
    // Both requests go out before anything is pumped, so neither player has seen the other's
    // pickup when asking.
    peers[0]->Local()->RPCInteract(61, "Interact");
    peers[1]->Local()->RPCInteract(61, "Interact");
    ASSERT_TRUE(PumpUntil([&] { return item[0]->ownerID() != -1 && item[1]->ownerID() != -1; }));
    PumpFor(200);
    // Either player may win, so the winner is read from peer 0's view and peer 1 is then held to
    // the same answer.
    const std::size_t holderOn0 = Inventory(0, 0).size() == 1 ? 0 : 1;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Inventory(i, holderOn0), std::vector<int>{61}) << "peer " << i;
        EXPECT_TRUE(Inventory(i, 1 - holderOn0).empty()) << "peer " << i;
    }
    EXPECT_EQ(item[0]->ownerID(), item[1]->ownerID());
}

TEST_F(PropsRelay, ADeadSurvivorsItemsLieAtTheSamePlaceOnBothPeers) {
    Room();
    std::vector<ItemObjectBase*> a = Items(62, "Key", "k1");
    std::vector<ItemObjectBase*> b = Items(63, "Medkit", "");
    PlayerCharacter* me = peers[1]->Local();
    me->RPCInteract(62, "Interact");
    me->RPCInteract(63, "Interact");
    ASSERT_TRUE(
        PumpUntil([&] { return Inventory(0, 1).size() == 2 && Inventory(1, 1).size() == 2; }));
    // Setting the health to 0 kills the survivor, and the death empties the inventory on both
    // peers.
    me->RPCSetHP(0, PlayerCharacter::HP_SET);
    ASSERT_TRUE(PumpUntil([&] { return Inventory(0, 1).empty() && Inventory(1, 1).empty(); }));
    for (auto* pair : {&a, &b}) {
        // Index 0 is peer 0's copy of the item and index 1 is peer 1's.
        ItemObjectBase* x = (*pair)[0];
        ItemObjectBase* y = (*pair)[1];
        EXPECT_EQ(x->ownerID(), -1);
        EXPECT_EQ(y->ownerID(), -1);
        EXPECT_TRUE(x->itemTransform->activeSelf());
        EXPECT_TRUE(y->itemTransform->activeSelf());
        // The drop point has a random part, so equal coordinates show that the peers share one
        // result and did not each draw their own.
        EXPECT_FLOAT_EQ(x->transform().position().x, y->transform().position().x);
        EXPECT_FLOAT_EQ(x->transform().position().y, y->transform().position().y);
        // Within two random moves of the point offset by (0.5, 0.5) from the body.
        const Vec2 body = me->transform().position().XY() + Vec2{0.5f, 0.5f};
        EXPECT_LE((x->transform().position().XY() - body).Length(), 0.8f + 1e-3f);
    }
    // The other player can pick the key up again.
    peers[0]->Local()->RPCInteract(62, "Interact");
    ASSERT_TRUE(
        PumpUntil([&] { return Inventory(0, 0).size() == 1 && Inventory(1, 0).size() == 1; }));
}

// A survivor whose connection drops comes back into its own character: the same actor and
// object, where it stood, with its health and what it carried, on its own peer and the other.
TEST_F(PropsRelay, ADroppedSurvivorComesBackWithItsPlaceHealthAndItems) {
    Room();
    Items(64, "Medkit", "");
    PlayerCharacter* me = peers[1]->Local();
    me->RPCInteract(64, "Interact");
    me->RPCSetHP(70, PlayerCharacter::HP_SET);
    core::InputManager::movement = {1, 0};
    Frames(30);
    // The input is a static value that stays set until changed, so without this the character
    // would keep walking during the waits below.
    core::InputManager::movement = {0, 0};
    auto near = [](Vec2 a, Vec2 b) { return (a - b).Length() < 0.01f; };
    auto here = [&] { return me->transform().position().XY(); };
    // Peer 0 must have caught up on items, health and position before the connection drops.
    // Otherwise a later mismatch could be an update that had not arrived yet and not something
    // lost by the drop.
    ASSERT_TRUE(PumpUntil([&] {
        return Inventory(0, 1) == std::vector<int>{64} && Inventory(1, 1) == std::vector<int>{64} &&
               Copy(0, 1)->hitpoints() == 70 &&
               near(Copy(0, 1)->transform().position().XY(), here());
    }));
    const int actor = Actor(1);
    // A copy taken before the drop, whereas here() reads the live position on each call.
    const Vec2 stood = here();
    ASSERT_GT(stood.x, 0.5f) << "it walked";

    peers[1]->client.DropConnection();
    ASSERT_TRUE(peers[1]->client.Rejoining());
    ASSERT_TRUE(PumpUntil([&] { return !peers[1]->client.Rejoining(); }));
    // Rejoining() turning false says only that the attempt is over; this check says that it ended
    // in the room.
    ASSERT_TRUE(peers[1]->client.InRoom());
    EXPECT_EQ(Actor(1), actor);
    // Compares addresses: the same object must survive the drop, so the pointer taken at the start
    // stays usable.
    EXPECT_EQ(peers[1]->Local(), me) << "its own character, not a new one";
    PumpFor(200);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("peer " + std::to_string(i));
        ASSERT_NE(Copy(i, 1), nullptr);
        // A third character would mean that the return had spawned a second one for the same
        // player.
        EXPECT_EQ(peers[i]->All().size(), 2u);
        EXPECT_EQ(Copy(i, 1)->hitpoints(), 70);
        EXPECT_EQ(Inventory(i, 1), std::vector<int>{64});
        EXPECT_TRUE(near(Copy(i, 1)->transform().position().XY(), stood));
    }
    // It plays on: its moves reach the other peer again.
    core::InputManager::movement = {0, 1};
    Frames(30);
    core::InputManager::movement = {0, 0};
    EXPECT_GT(here().y, stood.y + 0.5f);
    EXPECT_TRUE(PumpUntil([&] { return near(Copy(0, 1)->transform().position().XY(), here()); }));
}

}  // namespace
}  // namespace hf::player::test
