// The monster over a real relay started in-process on a loopback port: the master drives it,
// the other clients show its mirrored copy, and when the master leaves the next master takes
// the hunt over from its mirror.

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/net/NetHarness.h"
#include "engine/pathfinding/PathfindingComponents.h"
#include "engine/pathfinding/PathfindingSystem.h"

#include "game/ai/AiComponents.h"
#include "game/ai/Enemy.h"
#include "game/ai/EnemyData.h"
#include "game/ai/EnemyFSMHandler.h"
#include "game/ai/EnemySensors.h"
#include "game/player/PlayerHarness.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldScene.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::ai::test {
namespace {

using player::PlayerCharacter;
using player::test::Peer;

class MonsterRelay : public player::test::PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        world::RegisterWorldComponents();
        RegisterPathfindingComponents();
        RegisterAnimComponents();
        RegisterAiComponents();
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/pig_killer.json");
        std::string error;
        server = relay::EmbeddedServer::Start(net::test::TestServerConfig(), &error);
        ASSERT_NE(server, nullptr) << error;
        AddWorld();
        GridGraph& g = paths.AddGridGraph();
        g.name = world::WorldLoader::GridName(0);
        g.SetDimensions(80, 80, 0.5f);
        paths.Scan();
    }
    void TearDown() override {
        PlayerWorld::TearDown();
        server.reset();
    }

    // This peer's copy of the monster, or null.
    static Enemy* CopyOn(Peer& peer) {
        for (Enemy* e : Enemy::All()) {
            if (e->view() != nullptr && e->view()->client == &peer.client)
                return e;
        }
        return nullptr;
    }

    // Frames with real waiting; every copy of the monster goes on its peer's layer.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& peer : peers) {
                if (Enemy* e = CopyOn(*peer); e && e->gameObject().layer() != peer->layer) {
                    player::test::SetLayerRecursively(e->gameObject(), peer->layer);
                    // Blows only graze: the hunt goes on for the whole test.
                    e->data->maxDamage = 1;
                }
            }
            // The hunted survivor runs to and fro along its row, streamed by its owner.
            if (runner != nullptr) {
                runTime += 1.0f / 60.0f;
                const Vec3 at = runner->transform().position();
                runner->transform().SetPosition({6.0f * std::sin(runTime * 0.4f), at.y, 0});
            }
            Frame();
            ++frames;
            for (Enemy* e : Enemy::All()) {
                if (e->isMine() && e->view() != nullptr && e->view()->client->InRoom()) {
                    trail.push_back({std::chrono::steady_clock::now(), frames, e->Position()});
                    break;
                }
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    void Room(int n) {
        for (int i = 0; i < n; ++i) {
            Peer& p = AddPeer(net::test::TestClient::Fast());
            p.client.SetNickName("Player" + std::to_string(i + 1));
            ASSERT_TRUE(p.client.ConnectToAddress("127.0.0.1", server->Port()));
            ASSERT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
            if (i == 0)
                ASSERT_TRUE(p.client.CreateRoom("hunt", {}));
            else
                ASSERT_TRUE(p.client.JoinRoom("hunt"));
            ASSERT_TRUE(PumpUntil([&] { return p.client.InRoom(); }));
        }
        // Survivors in a column on floor 0; the third stands nearest the monster's spawn.
        for (std::size_t i = 0; i < peers.size(); ++i)
            peers[i]->client.Instantiate("PlayerCharacter", {0, 4.0f * static_cast<float>(i), 0},
                                         0.0f, 0, {0.0f, int32_t{0}});
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : peers) {
                if (p->All().size() != peers.size())
                    return false;
            }
            return true;
        }));
        peers[0]->client.InstantiateRoomObject("Pig Killer", {0, 9.2f, 0}, 180.0f, 0, {int32_t{0}});
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : peers) {
                if (CopyOn(*p) == nullptr)
                    return false;
            }
            return true;
        }));
    }

    // True when `p` is within the smoothing band of a place the master's copy held in the last
    // `ms` milliseconds (the stream's delay), or in as many frames at 60 a second: a machine too
    // busy to draw 60 frames a second delays the stream by frames, not by time.
    bool OnTrail(Vec2 p, int ms) const {
        const auto since = std::chrono::steady_clock::now() - std::chrono::milliseconds(ms);
        const long sinceFrame = frames - ms * 60 / 1000;
        for (const TrailPoint& t : trail) {
            if ((t.time >= since || t.frame >= sinceFrame) &&
                (p - t.at).SqrLength() <= Enemy::maxLerp * Enemy::maxLerp)
                return true;
        }
        return false;
    }

    struct TrailPoint {
        std::chrono::steady_clock::time_point time;
        long frame = 0;
        Vec2 at;
    };

    std::unique_ptr<relay::EmbeddedServer> server;
    PathfindingSystem paths;
    PlayerCharacter* runner = nullptr;
    float runTime = 0.0f;
    std::vector<TrailPoint> trail;
    long frames = 0;
};

TEST_F(MonsterRelay, TheMastersMonsterIsMirroredOnTheOthersAndTheNextMasterGoesOnChasing) {
    Room(3);
    Enemy* master = CopyOn(*peers[0]);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->isMine());
    EXPECT_FALSE(CopyOn(*peers[1])->isMine());
    EXPECT_FALSE(CopyOn(*peers[2])->isMine());
    ASSERT_TRUE(PumpUntil([&] { return master->currentState() == AIStates::Chase; }, 5000));
    ASSERT_NE(master->targetPlayer.Get(), nullptr);
    const int hunted = master->targetPlayer->owner();
    ASSERT_NE(hunted, peers[0]->client.LocalActor()) << "the hunted survivor stays in the room";

    // The mirrors follow within the smoothing band of the master's trail while it moves.
    for (const auto& peer : peers) {
        if (peer->client.LocalActor() == hunted)
            runner = peer->Local();
    }
    PumpUntil([] { return false; }, 300);
    int samples = 0;
    int onTrail = 0;
    PumpUntil(
        [&] {
            for (std::size_t i = 1; i < 3; ++i) {
                ++samples;
                onTrail += OnTrail(CopyOn(*peers[i])->Position(), 600);
            }
            return false;
        },
        1500);
    EXPECT_GT(samples, 20);
    // A mirror that does not follow is off the trail nearly always; a sanitizer build on a
    // loaded machine misses up to one sample in seven (86 % seen) while following.
    EXPECT_GE(onTrail, samples * 4 / 5) << onTrail << " of " << samples;
    // The copies show the master's hunt (given a moment to catch up with its last change).
    for (std::size_t i = 1; i < 3; ++i) {
        Enemy* copy = CopyOn(*peers[i]);
        EXPECT_TRUE(PumpUntil(
            [&] {
                const AIStates s = copy->currentState();
                return (s == AIStates::Chase || s == AIStates::Attack) &&
                       copy->targetChasedActor == hunted;
            },
            1000))
            << AIStateName(copy->currentState()) << " chasing " << copy->targetChasedActor;
    }

    // A copy whose own machine turns to a search (a sound it heard) does not announce it, so
    // the master's hunt is not flipped.
    Enemy* copy = CopyOn(*peers[1]);
    copy->searchPoint = TargetPoint{copy->Position(), 0};
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(copy->stateMachine->fsm()->ActiveStateName(), SearchState::NAME);
    EXPECT_TRUE(master->currentState() == AIStates::Chase ||
                master->currentState() == AIStates::Attack)
        << AIStateName(master->currentState());

    // The master leaves; the next master's copy takes the hunt over.
    peers[0]->client.LeaveRoom();
    ASSERT_TRUE(PumpUntil([&] { return peers[1]->client.IsMasterClient(); }, 5000));
    Enemy* heir = CopyOn(*peers[1]);
    ASSERT_NE(heir, nullptr);
    ASSERT_TRUE(
        PumpUntil([&] { return heir->isMine() && heir->targetPlayer.Get() != nullptr; }, 3000));
    EXPECT_EQ(heir->targetPlayer->owner(), hunted) << "the same survivor";
    // It keeps hunting (chasing and striking) for the next two seconds, and the last client
    // keeps mirroring it.
    ASSERT_FALSE(PumpUntil(
        [&] {
            const AIStates s = heir->currentState();
            return s != AIStates::Chase && s != AIStates::Attack;
        },
        2000));
    // One late frame on a busy machine is not a lost stream: the copy meets the trail again.
    EXPECT_TRUE(PumpUntil([&] { return OnTrail(CopyOn(*peers[2])->Position(), 600); }, 1000))
        << "the last client mirrors it";
    EXPECT_TRUE(heir->enemySensor->CanChasePlayer()) << "the new controller's sensors see";
}

}  // namespace
}  // namespace hf::ai::test
