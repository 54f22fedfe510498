// Bots in a room of clients that meet through a real relay started in-process on a loopback
// port: the master fills free places with bots, plays on for a player who leaves with the very
// character they left (its health and items), and hands a character back to a person.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/net/NetHarness.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/ai/bots/BotController.h"
#include "game/ai/bots/RoomBots.h"
#include "game/items/ItemEffectBase.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerHarness.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::ai::bots::test {
namespace {

using items::ItemObjectBase;
using player::PlayerCharacter;
using player::test::Peer;

class RoomBotsRelay : public player::test::PlayerWorld {
protected:
    static constexpr int KEY = 60;

    void SetUp() override {
        PlayerWorld::SetUp();
        std::string error;
        server = relay::EmbeddedServer::Start(net::test::TestServerConfig(), &error);
        ASSERT_NE(server, nullptr) << error;
    }
    void TearDown() override {
        Reset();
        PlayerWorld::TearDown();
        server.reset();
    }
    // Leaves nothing of the last room: its peers, their objects, bots and props.
    void Reset() {
        for (const Ref<GameObject>& r : extras) {
            if (GameObject* go = r.Get())
                Destroy(*go);
        }
        for (const auto& peer : peers)
            peer->objects.DestroyAll();
        app.FlushDestroyed();
        extras.clear();
        peers.clear();
        scopes.clear();
        ++rooms;
    }

    // `n` peers in a room of `maxPlayers` places that keeps its leavers' objects when `keep`,
    // each with the room's bots (filling `fill` places on the master) and a prop scope; then one
    // character each in a row.
    void Room(int n, bool keep = true, int fill = 0, int maxPlayers = 0) {
        for (int i = 0; i < n; ++i) {
            Peer& p = AddPeer(net::test::TestClient::Fast());
            p.client.SetNickName("Player" + std::to_string(i + 1));
            scopes.push_back(std::make_unique<interaction::ExecutableScope>());
            ASSERT_TRUE(p.client.ConnectToAddress("127.0.0.1", server->Port()));
            ASSERT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
            net::RoomOptions options;
            options.maxPlayers = static_cast<uint8_t>(maxPlayers);
            if (keep)
                options.customRoomProperties[protocol::KEEP_LEAVER_OBJECTS_PROPERTY] = true;
            const std::string name = "bots " + std::to_string(rooms);
            ASSERT_TRUE(i == 0 ? p.client.CreateRoom(name, options) : p.client.JoinRoom(name));
            ASSERT_TRUE(PumpUntil([&] { return p.client.InRoom(); }));
            GameObject& go = GameObject::Create("Room Bots " + std::to_string(i + 1));
            auto& rb = go.AddComponent<RoomBots>();
            rb.client = &p.client;
            rb.fillBots = i == 0 ? fill : 0;
            extras.emplace_back(&go);
        }
        Frame();
        for (int i = 0; i < n; ++i)
            peers[static_cast<std::size_t>(i)]->client.Instantiate(
                "PlayerCharacter", {0, 3.0f * static_cast<float>(i), 0}, 0.0f, 0,
                {0.0f, int32_t{0}});
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : peers) {
                const auto seen = p->All();
                if (seen.size() < static_cast<std::size_t>(n))
                    return false;
                for (PlayerCharacter* c : seen) {
                    if (c->hitpoints() != 100)
                        return false;
                }
            }
            return true;
        }));
        Scope();
    }
    // Every copy acts on its peer's props.
    void Scope() {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            for (PlayerCharacter* c : peers[i]->All())
                c->propScope = scopes[i].get();
        }
    }
    int Actor(std::size_t i) { return peers[i]->client.LocalActor(); }
    // Peer i's copy of the character whose network view is `view`.
    PlayerCharacter* ByView(std::size_t i, std::uint32_t view) {
        for (PlayerCharacter* c : peers[i]->All()) {
            if (c->view() != nullptr && c->view()->viewId == view)
                return c;
        }
        return nullptr;
    }
    // The same key on every peer at `at`.
    void Key(int id, Vec3 at) {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            GameObject& go = GameObject::Create("key");
            go.transform().SetPosition(at);
            GameObject& shown = GameObject::Create("Item", &go.transform());
            go.AddComponent<items::Key>();
            auto& it = go.AddComponent<ItemObjectBase>();
            it.itemData.itemName = "Key";
            it.SetItemID("k1");
            it.itemTransform = shown;
            it.SetID(id);
            player::test::SetLayerRecursively(go, peers[i]->layer);
            scopes[i]->Add(it);
            extras.emplace_back(&go);
        }
        Frame();
    }
    static std::vector<int> Items(const PlayerCharacter& c) {
        std::vector<int> ids;
        for (const auto& r : c.inventoryList)
            ids.push_back(r ? r->ID() : -1);
        return ids;
    }

    std::unique_ptr<relay::EmbeddedServer> server;
    std::vector<std::unique_ptr<interaction::ExecutableScope>> scopes;
    // Objects of the room made here: the room's bots on each peer, props.
    std::vector<Ref<GameObject>> extras;
    int rooms = 0;
};

// The leaver's character, hurt and carrying a key, in a room that keeps it and in one that
// does not.
TEST_F(RoomBotsRelay, ALeaversCharacterPlaysOnAsTheMastersBotWithItsHealthAndItems) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        Room(3, keep);
        PlayerCharacter* leaver = peers[1]->Local();
        ASSERT_NE(leaver, nullptr);
        const std::uint32_t view = leaver->view()->viewId;
        Key(KEY, {0, 3, 0});
        leaver->RPCInteract(KEY, "Interact");
        leaver->RPCSetHP(63, PlayerCharacter::HP_SET);
        ASSERT_TRUE(PumpUntil([&] {
            for (std::size_t i : {0u, 2u}) {
                const PlayerCharacter* c = ByView(i, view);
                if (c == nullptr || c->hitpoints() != 63 || Items(*c) != std::vector<int>{KEY})
                    return false;
            }
            return true;
        }));
        const Vec3 stood = ByView(0, view)->transform().position();

        ASSERT_TRUE(peers[1]->client.LeaveRoom());
        ASSERT_TRUE(PumpUntil([&] {
            return peers[0]->client.CurrentRoom()->players.size() == 2 &&
                   peers[2]->client.CurrentRoom()->players.size() == 2;
        }));
        PumpFor(100);
        if (!keep) {
            EXPECT_EQ(ByView(0, view), nullptr);
            EXPECT_EQ(ByView(2, view), nullptr);
        } else {
            PlayerCharacter* onMaster = ByView(0, view);
            PlayerCharacter* onOther = ByView(2, view);
            ASSERT_NE(onMaster, nullptr);
            ASSERT_NE(onOther, nullptr);
            for (PlayerCharacter* c : {onMaster, onOther}) {
                EXPECT_EQ(c->owner(), 0) << "the room's now";
                EXPECT_EQ(c->botName, "Player2 (bot)");
                EXPECT_EQ(c->DisplayName(), "Player2 (bot)");
                EXPECT_EQ(c->hitpoints(), 63);
                EXPECT_EQ(Items(*c), std::vector<int>{KEY});
                EXPECT_LT((c->transform().position() - stood).Length(), 0.5f)
                    << "it goes on from where it stood";
            }
            EXPECT_TRUE(onMaster->isMine());
            EXPECT_FALSE(onOther->isMine());
            EXPECT_NE(onMaster->GetComponent<BotController>(), nullptr);
            EXPECT_EQ(onOther->GetComponent<BotController>(), nullptr);
            EXPECT_TRUE(onOther->canSeeNameTag());
            // The master streams it now: the other copy follows where the master puts it.
            onMaster->Teleport({2.0f, 3.0f, 0.0f});
            EXPECT_TRUE(PumpUntil([&] {
                return (onOther->transform().position().XY() -
                        onMaster->transform().position().XY())
                           .Length() < 0.3f;
            }));
        }
        Reset();
    }
}

// A returning person takes the character back from the master's bot.
TEST_F(RoomBotsRelay, ReleasingACharacterStopsItsBotAndGivesItItsOwner) {
    Room(2);
    PlayerCharacter* c = peers[1]->Local();
    ASSERT_NE(c, nullptr);
    const std::uint32_t view = c->view()->viewId;
    // The player who left comes back under the same actor number.
    const int returning = Actor(1);
    ASSERT_TRUE(peers[1]->client.LeaveRoom());
    ASSERT_TRUE(PumpUntil([&] {
        const PlayerCharacter* m = ByView(0, view);
        return m != nullptr && m->GetComponent<BotController>() != nullptr;
    }));
    PlayerCharacter* onMaster = ByView(0, view);
    ASSERT_NE(onMaster->drivenInput, nullptr);

    struct Case {
        const char* name;
        int owner;
        bool mine;
    };
    const Case cases[] = {
        {"back to the player who left", returning, false},
        {"to the master's person", Actor(0), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The room's again, as after the leave.
        onMaster->view()->ownerActor = 0;
        ASSERT_NE(TakeOverCharacter(*onMaster, "Stand-in"), nullptr);
        PumpFor(50);
        ASSERT_NE(onMaster->GetComponent<BotController>(), nullptr);
        ReleaseCharacter(*onMaster, k.owner);
        Frame();
        EXPECT_EQ(onMaster->GetComponent<BotController>(), nullptr) << "the bot stopped";
        EXPECT_EQ(onMaster->drivenInput, nullptr);
        EXPECT_FALSE(onMaster->isBot());
        EXPECT_EQ(onMaster->owner(), k.owner);
        EXPECT_EQ(onMaster->isMine(), k.mine);
        EXPECT_EQ(onMaster->isLocalPerson(), k.mine);
        EXPECT_EQ(onMaster->rigidbodyComponent->bodyType(),
                  k.mine ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Static);
        EXPECT_EQ(onMaster->currentVelocity(), Vec2::Zero());
    }
}

// The master fills free places with bots it owns; everyone sees them by the bots' names.
TEST_F(RoomBotsRelay, TheMasterFillsFreePlacesWithBotsTheOthersSeeByName) {
    struct Case {
        const char* name;
        int fill;
        int maxPlayers;
        std::vector<std::string> bots;
    };
    const std::vector<Case> cases = {
        {"room for both", 2, 4, {"Bot 1", "Bot 2"}},
        {"one free place", 2, 3, {"Bot 1"}},
        {"no limit", 1, 0, {"Bot 1"}},
        {"none asked", 0, 4, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Room(2, true, k.fill, k.maxPlayers);
        PumpFor(300);
        for (std::size_t i = 0; i < 2; ++i) {
            std::vector<std::string> seen;
            for (PlayerCharacter* c : peers[i]->All()) {
                if (!c->isBot())
                    continue;
                seen.push_back(c->DisplayName());
                EXPECT_EQ(c->owner(), Actor(0)) << "the master owns its bots";
                EXPECT_EQ(c->isMine(), i == 0);
                EXPECT_EQ(c->GetComponent<BotController>() != nullptr, i == 0);
                EXPECT_EQ(c->canSeeNameTag(), true);
            }
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, k.bots) << "peer " << i;
        }
        // The master's person is still its local character, not one of its bots.
        ASSERT_NE(peers[0]->Local(), nullptr);
        EXPECT_FALSE(peers[0]->Local()->isBot());
        Reset();
    }
}

// The master leaves: the next master plays on both its bot and the character it left behind.
TEST_F(RoomBotsRelay, TheNextMasterPlaysOnTheBotsOfAMasterWhoLeaves) {
    Room(2, true, 1);
    ASSERT_TRUE(PumpUntil([&] { return peers[1]->All().size() == 3; }));
    ASSERT_TRUE(peers[0]->client.LeaveRoom());
    ASSERT_TRUE(PumpUntil([&] { return peers[1]->client.IsMasterClient(); }));
    PumpFor(100);
    std::vector<std::string> bots;
    for (PlayerCharacter* c : peers[1]->All()) {
        if (c == peers[1]->Local())
            continue;
        bots.push_back(c->DisplayName());
        EXPECT_EQ(c->owner(), 0);
        EXPECT_TRUE(c->isMine()) << c->DisplayName();
        EXPECT_NE(c->GetComponent<BotController>(), nullptr) << c->DisplayName();
        EXPECT_EQ(c->rigidbodyComponent->bodyType(), Rigidbody2D::BodyType::Dynamic);
    }
    std::sort(bots.begin(), bots.end());
    EXPECT_EQ(bots, (std::vector<std::string>{"Bot 1", "Player1 (bot)"}));
    EXPECT_FALSE(peers[1]->Local()->isBot()) << "the new master's person is still its own";
}

}  // namespace
}  // namespace hf::ai::bots::test
