// Name tags over a real relay started in-process on a loopback port: each peer's copy of the
// other's character carries the owner's nickname, shown while it may be seen by name and faded
// by its distance to the camera; a peer's own character has none.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/net/NetHarness.h"
#include "engine/render/Camera.h"

#include "game/player/PlayerHarness.h"
#include "game/ui/world/WorldUI.h"

namespace hf::ui::worldui {
namespace {

using player::PlayerCharacter;

class NametagRelay : public player::test::PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        std::string error;
        server = relay::EmbeddedServer::Start(net::test::TestServerConfig(), &error);
        ASSERT_NE(server, nullptr) << error;
    }
    void TearDown() override {
        if (GameObject* g = extra.Get())
            Destroy(*g);
        PlayerWorld::TearDown();
        server.reset();
    }

    std::unique_ptr<relay::EmbeddedServer> server;
    Ref<GameObject> extra;
};

TEST_F(NametagRelay, TheOthersCopyShowsTheOwnersNicknameFadedByDistance) {
    GameObject& holder = GameObject::Create("Name tags");
    extra = holder;
    holder.AddComponent<NametagSpawner>();
    GameObject& cam = GameObject::Create("Main Camera", &holder.transform());
    cam.AddComponent<Camera>();
    for (int i = 0; i < 2; ++i) {
        player::test::Peer& p = AddPeer(net::test::TestClient::Fast());
        p.client.SetNickName(i == 0 ? "Alder" : "Birch");
        ASSERT_TRUE(p.client.ConnectToAddress("127.0.0.1", server->Port()));
        ASSERT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
        ASSERT_TRUE(i == 0 ? p.client.CreateRoom("match", {}) : p.client.JoinRoom("match"));
        ASSERT_TRUE(PumpUntil([&] { return p.client.InRoom(); }));
    }
    for (std::size_t i = 0; i < 2; ++i)
        peers[i]->client.Instantiate("PlayerCharacter", {0, 6.0f * static_cast<float>(i), 0}, 0.0f,
                                     0, {0.0f, int32_t{0}});
    ASSERT_TRUE(
        PumpUntil([&] { return peers[0]->All().size() == 2 && peers[1]->All().size() == 2; }));
    const int alder = peers[0]->client.LocalActor();
    PlayerCharacter* mine = peers[0]->Local();
    PlayerCharacter* copy = peers[1]->OwnedBy(alder);  // Birch's copy of Alder's character
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return copy->GetComponent<PlayerNametag>() != nullptr; }));
    EXPECT_EQ(mine->GetComponent<PlayerNametag>(), nullptr) << "no tag on one's own character";
    PlayerNametag* tag = copy->GetComponent<PlayerNametag>();
    tag->minDistance = 2.0f;
    tag->maxDistance = 10.0f;
    ASSERT_TRUE(PumpUntil([&] { return tag->mainTransform; }));
    EXPECT_EQ(tag->nameText, "Alder");

    // The camera 5 units from the character: half the maximum, beyond the minimum.
    const Vec3 at = copy->transform().position();
    cam.transform().SetPosition({at.x + 5.0f, at.y, 0});
    Frame();
    EXPECT_TRUE(tag->mainTransform);
    EXPECT_NEAR(tag->canvasGroup, 0.75f, 1e-4);
    cam.transform().SetPosition({at.x, at.y - 11.0f, 0});
    Frame();
    EXPECT_FALSE(tag->mainTransform) << "beyond the maximum distance";

    // Sneaking hides the name.
    cam.transform().SetPosition({at.x, at.y, 0});
    copy->isSneaking = true;
    Frame();
    EXPECT_FALSE(tag->isEnabled);
    EXPECT_FALSE(tag->mainTransform);
    copy->isSneaking = false;
    Frame();
    EXPECT_TRUE(tag->mainTransform);
    EXPECT_FLOAT_EQ(tag->canvasGroup, 1.0f);
    EXPECT_FALSE(tag->monster);

    // In the monster's form the tag stays, marked as the monster's.
    mine->RPCSetEnemy();
    ASSERT_TRUE(PumpUntil([&] { return copy->isEnemy(); }));
    Frame();
    EXPECT_TRUE(tag->monster);
    EXPECT_TRUE(tag->mainTransform);
}

}  // namespace
}  // namespace hf::ui::worldui
