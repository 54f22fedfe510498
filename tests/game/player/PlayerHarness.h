#pragma once

// Headless worlds for the player character: one application, one or more peers (a room client,
// the networked objects it builds and its own match, set on each of its characters), and a
// hand-driven clock. Peers share one physics world, so each peer's objects go on a layer of
// their own that ignores the other peers' layers.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/net/NetClient.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderComponents.h"

#include "game/input/InputManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameModeClassic.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player::test {

// A room client with the objects it builds and the match it keeps.
struct Peer {
    Peer(const TemplateLibrary& templates, net::ClientSettings settings, int layer_)
        : client(std::move(settings)), objects(client, templates), layer(layer_) {
        client.AddCallbackTarget(&objects);
    }
    ~Peer() { client.RemoveCallbackTarget(&objects); }

    // The character this peer owns, or null.
    PlayerCharacter* Local() { return PlayerCharacter::LocalCharacter(&client); }
    // This peer's copies, in creation order.
    std::vector<PlayerCharacter*> All() { return PlayerCharacter::AllCharacters(&client); }
    // This peer's copy of the character owned by actor, or null.
    PlayerCharacter* OwnedBy(int actor) {
        for (PlayerCharacter* p : All()) {
            if (p->owner() == actor)
                return p;
        }
        return nullptr;
    }

    net::NetClient client;
    NetworkObjects objects;
    session::GameModeClassic session{1};
    bool versus = false;
    // Physics layer of this peer's objects.
    int layer;
};

// Puts obj and its children on layer.
inline void SetLayerRecursively(GameObject& obj, int layer) {
    obj.SetLayer(layer);
    for (Transform* c : obj.transform().children())
        SetLayerRecursively(c->gameObject(), layer);
}

class PlayerWorld : public ::testing::Test {
protected:
    static constexpr int FIRST_PEER_LAYER = 20;

    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterRenderComponents();
        PlayerCharacter::RegisterComponents();
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/PlayerCharacter.json");
        soundSub = PlayerCharacter::onPlaySound.Subscribe(
            [this](PlayerCharacter*, const std::string& name, Vec3, bool, bool) {
                sounds.push_back(name);
            });
        app.scenes().RegisterScene("GameScene",
                                   [this](Scene&) { scenesLoaded.push_back("GameScene"); });
        core::InputManager::movement = Vec2::Zero();
        core::InputManager::mouseData.angle = 0.0f;
    }

    void TearDown() override {
        for (const auto& peer : peers)
            peer->objects.DestroyAll();
        app.FlushDestroyed();
        peers.clear();
        if (GameObject* w = worldObject.Get())
            Destroy(*w);
        app.FlushDestroyed();
        PlayerCharacter::SetSpectateTarget(nullptr);
        world::WorldManager::myPlayer.Reset();
        core::InputManager::movement = Vec2::Zero();
        core::InputManager::mouseData.angle = 0.0f;
        session::SessionBase::sendEndSession = nullptr;
    }

    // A new peer with its own physics layer.
    Peer& AddPeer(net::ClientSettings settings = {}) {
        const int layer = FIRST_PEER_LAYER + static_cast<int>(peers.size());
        Physics2D& physics = Physics2D::Of(app);
        for (const auto& other : peers)
            physics.IgnoreLayerCollision(layer, other->layer, true);
        peers.push_back(std::make_unique<Peer>(templates, std::move(settings), layer));
        return *peers.back();
    }

    Peer* PeerOf(const PlayerCharacter& p) {
        for (const auto& peer : peers) {
            if (p.Client() == &peer->client)
                return peer.get();
        }
        return nullptr;
    }

    // A world manager whose floors are centred at floorCenters (floor indices are checked and
    // portals keep the place relative to the centre only with one).
    world::WorldManager& AddWorld() {
        GameObject& go = GameObject::Create("World Manager");
        worldObject = go;
        auto& wm = go.AddComponent<world::WorldManager>();
        for (std::size_t i = 0; i < floorCenters.size(); ++i) {
            GameObject& f = GameObject::Create("Floor " + std::to_string(i));
            f.transform().SetPosition(Vec3(floorCenters[i]));
            f.transform().SetParent(&go.transform(), true);
            world::Floor floor;
            floor.index = static_cast<int>(i);
            floor.floorTransform = f;
            wm.floors.push_back(floor);
        }
        return wm;
    }

    // Services every client, moves new objects to their peer's layer and hands them their
    // peer's match, runs one frame.
    void Frame(float dt = 1.0f / 60.0f) {
        for (const auto& peer : peers)
            peer->client.Service();
        for (const auto& peer : peers) {
            for (PlayerCharacter* p : peer->All()) {
                if (p->gameObject().layer() != peer->layer)
                    SetLayerRecursively(p->gameObject(), peer->layer);
                p->sessionOverride = &peer->session;
                p->versusModeOverride = peer->versus;
            }
        }
        app.RunFrame(dt);
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    // Runs frames a millisecond of wall time apart (the sockets' messages need it) until `done`,
    // at most `timeoutMs`; false when the time ran out.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    // An offline peer in its one-player room.
    Peer& OfflinePeer() {
        Peer& p = AddPeer();
        p.client.SetOfflineMode(true);
        EXPECT_TRUE(p.client.CreateRoom("singleplayer", {}));
        p.client.Service();
        return p;
    }

    // Spawns a character on `peer` with [angle, floor] and runs frames until its first-frame
    // calls have come back.
    PlayerCharacter* Spawn(Peer& peer, Vec3 position = {}, float angle = 0.0f, int floor = 0) {
        peer.client.Instantiate("PlayerCharacter", {position.x, position.y, position.z}, 0.0f, 0,
                                {angle, int32_t{floor}});
        Frames(3);
        return peer.Local();
    }

    Application app;
    TemplateLibrary templates;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<Vec2> floorCenters{{0, 0}, {100, 0}};
    std::vector<std::string> sounds;
    std::vector<std::string> scenesLoaded;
    Subscription soundSub;
    Ref<GameObject> worldObject;
};

}  // namespace hf::player::test
