// The character's core in offline mode and on hand-built remote copies: first frame, movement,
// smoothing, streamed state, floor changes and the visibility rules.

#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/player/PlayerHarness.h"

namespace hf::player::test {
namespace {

using Body = Rigidbody2D::BodyType;

// These tests run on OfflinePeer, where the spawned character is locally owned and reads
// InputManager.
class PlayerOffline : public PlayerWorld {};

// Both subscriptions are made before Spawn because Spawn itself runs three frames, and the spawn
// event and the first camera placement are raised during them.
TEST_F(PlayerOffline, SpawnAppliesInstantiationDataAndOwnerSetUp) {
    Peer& peer = OfflinePeer();
    int spawned = 0;
    float angleAtSpawn = 0.0f;
    // The spawn angle holds until the owner's input turns the body on its first update.
    auto sub = PlayerCharacter::onCharacterSpawn.Subscribe([&](PlayerCharacter* c) {
        ++spawned;
        angleAtSpawn = c->mainTransform->transform().localRotation();
    });
    std::vector<std::pair<Vec2, bool>> camera;
    auto cameraSub = PlayerCharacter::onCameraTarget.Subscribe(
        [&](PlayerCharacter*, Vec2 p, bool instant, float) { camera.emplace_back(p, instant); });
    // Spawn sends 90 and 1 as the instantiation data. No WorldManager exists in this test, so
    // floor 1 is taken without being checked against a floor list.
    PlayerCharacter* p = Spawn(peer, {2, 3, 0}, 90.0f, 1);
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(spawned, 1);
    EXPECT_TRUE(p->isMine()) << "offline, every character is mine";
    EXPECT_FLOAT_EQ(angleAtSpawn, 90.0f);
    EXPECT_EQ(p->floorIndex, 1);
    EXPECT_EQ(p->hitpoints(), 100);
    EXPECT_EQ(p->rigidbodyComponent->bodyType(), Body::Dynamic);
    const float r = p->data.enemyVisionRadius;
    // The vision radius is applied to the light's x and z scale.
    EXPECT_FLOAT_EQ(p->radiusLightEnemy->transform().localScale().x, r);
    EXPECT_FLOAT_EQ(p->radiusLightEnemy->transform().localScale().z, r);
    ASSERT_TRUE(p->interactionIndicator);
    EXPECT_FALSE(p->interactionIndicator->activeSelf());
    EXPECT_EQ(p->interactionIndicator->transform().parent(), nullptr) << "detached on the owner";
    ASSERT_EQ(p->selfTransforms.size(), 1u);
    EXPECT_TRUE(p->selfTransforms[0]->activeSelf());
    ASSERT_FALSE(camera.empty());
    EXPECT_TRUE(camera.front().second) << "the first camera placement is instant";
    EXPECT_EQ(camera.front().first, (Vec2{2, 3}));
    EXPECT_FLOAT_EQ(p->flashlightAmount, p->data.flashlightAmount);
}

TEST_F(PlayerOffline, MissingInstantiationDataKeepsTheFloor) {
    Peer& peer = OfflinePeer();
    // Instantiate is called directly because Spawn would always fill in an angle and a floor. The
    // three frames match what Spawn runs before its result is used.
    peer.client.Instantiate("PlayerCharacter", {0, 0, 0}, 0.0f, 0, {});
    Frames(3);
    PlayerCharacter* p = peer.Local();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->floorIndex, 0);
    EXPECT_EQ(p->hitpoints(), 100);
}

TEST_F(PlayerOffline, DestroyRaisesDespawnAndLeavesTheRegistry) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    // Taken before the destroy, since p must not be read afterwards. The indicator was detached on
    // the owner, so it is no child of the character and would not go with its hierarchy.
    Ref<GameObject> indicator = p->interactionIndicator;
    int despawned = 0;
    auto sub =
        PlayerCharacter::onCharacterDespawn.Subscribe([&](PlayerCharacter*) { ++despawned; });
    Destroy(p->gameObject());
    // Destroy takes effect later than the call, so a frame runs before the results are checked.
    Frame();
    EXPECT_EQ(despawned, 1);
    EXPECT_TRUE(peer.All().empty());
    EXPECT_FALSE(indicator) << "the detached indicator goes with its character";
}

TEST_F(PlayerOffline, OwnerMovesByVelocityAndSlidesAlongAWall) {
    Peer& peer = OfflinePeer();
    // A wall whose left face is at x = 1, tall enough to slide along.
    GameObject& wall = GameObject::Create("Wall");
    // Centre 1.5 minus half the width of 1 puts the left face at 1. The height of 20 covers y from
    // -10 to 10.
    wall.transform().SetPosition({1.5f, 0, 0});
    wall.AddComponent<BoxCollider2D>().SetSize({1, 20});
    PlayerCharacter* p = Spawn(peer, {0, 0, 0});
    ASSERT_NE(p, nullptr);
    // Frame moves a peer's characters to its layer, but the wall is not one of them, so it is put
    // there by hand.
    SetLayerRecursively(wall, peer.layer);

    core::InputManager::movement = Vec2{1, 1}.Normalized();
    core::InputManager::mouseData.angle = -45.0f;
    Frames(60);
    const Vec3 pos = p->transform().position();
    // The position is the character's centre, so it must stop short of 0.75. The lower bound of
    // 0.5 on the next line proves that it really travelled to the wall.
    EXPECT_LT(pos.x, 1.0f - 0.25f) << "the footprint stops at the wall";
    EXPECT_GT(pos.x, 0.5f);
    // Sixty frames of 1/60 s make one second, and the normalized diagonal gives y a share of
    // sqrt(0.5), about 0.707. The check below accepts 80 percent of that free distance.
    const float expectedY = p->data.movementSpeed * std::sqrt(0.5f) * 1.0f;
    EXPECT_GT(pos.y, 0.8f * expectedY) << "and keeps sliding along it";
    EXPECT_FLOAT_EQ(p->mainTransform->transform().rotation(), -45.0f);
    // For the owner this is the input direction, not scaled by speed and not reduced by the wall.
    EXPECT_EQ(p->currentVelocity(), core::InputManager::movement);

    // Sneaking and enemy form change the speed.
    core::InputManager::movement = Vec2{0, -1};
    p->HandleSetSneak(true);
    Frame();
    EXPECT_NEAR(p->rigidbodyComponent->velocity().y, -p->data.sneakSpeed, 1e-3f);
    // Sneaking is still on here, so the check also shows that the enemy speed takes precedence
    // over the sneak speed.
    p->mIsEnemy = true;
    Frame();
    EXPECT_NEAR(p->rigidbodyComponent->velocity().y, -p->data.enemyMovementSpeed, 1e-3f);
}

TEST_F(PlayerOffline, HiddenOrAttackingCharacterIgnoresMovementInput) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    p->attacking = true;
    // This input stays set for the rest of the test, so the hidden half is pushed in the same way
    // as the attacking half.
    core::InputManager::movement = Vec2{1, 0};
    Frames(30);
    EXPECT_NEAR(p->transform().position().x, 0.0f, 1e-4f);
    // Cleared before hiding, so that hiding alone has to hold the character still.
    p->attacking = false;
    GameObject& spot = GameObject::Create("Hiding spot");
    spot.AddComponent<InteractiveObjectBase>().SetID(7);
    p->HandleSetHideID(7);
    Frames(30);
    EXPECT_NEAR(p->transform().position().x, 0.0f, 1e-4f);
    EXPECT_EQ(p->rigidbodyComponent->bodyType(), Body::Static);
}

TEST_F(PlayerOffline, CameraFollowsTheLocalCharacterUnlessSpectating) {
    Peer& peer = OfflinePeer();
    int aimed = 0;
    auto cameraSub = PlayerCharacter::onCameraTarget.Subscribe(
        [&](PlayerCharacter*, Vec2, bool, float) { ++aimed; });
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    // Spawn's frames have already aimed the camera, so the count restarts here. Five frames must
    // then give exactly five calls, one per frame.
    aimed = 0;
    Frames(5);
    EXPECT_EQ(aimed, 5);
    PlayerCharacter other;  // any other character stands for the spectated one
    // The spectate target is shared by all characters. TearDown sets it back to null so that it
    // does not carry over into the next test.
    PlayerCharacter::SetSpectateTarget(&other);
    aimed = 0;
    Frames(5);
    EXPECT_EQ(aimed, 0);
}

TEST_F(PlayerOffline, SneakingEasesTheZoomTowardTheCrouchedLevel) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->zoomLevel, p->data.defaultZoomLevel);
    p->HandleSetSneak(true);
    Frame();
    // After one frame the zoom lies strictly between the two levels, which rules out a snap. The
    // 120 frames that follow are two seconds, enough to settle within 0.001.
    EXPECT_LT(p->zoomLevel, p->data.defaultZoomLevel);
    EXPECT_GT(p->zoomLevel, p->data.crouchedZoomLevel);
    Frames(120);
    EXPECT_NEAR(p->zoomLevel, p->data.crouchedZoomLevel, 1e-3f);
}

// ---- floors ----

struct FloorCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    int floor;
    // True keeps the offset from the floor's centre, which moves the character in the world. False
    // changes the floor index and leaves the world position alone.
    bool keepPosition;
    Vec2 expectedPosition;
    // Equals floor when the change is accepted, otherwise the starting floor 0. The test uses this
    // equality to decide whether an event is expected.
    int expectedFloor;
};

class PlayerFloorChange : public PlayerWorld, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(PlayerFloorChange, KeepsPlaceRelativeToTheFloorCentre) {
    const FloorCase& c = GetParam();
    // Adds floor 0 centred at (0, 0) and floor 1 at (100, 0). Without a world manager, indices are
    // not checked and portals do not keep the relative place.
    AddWorld();
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer, {3, 4, 0});
    ASSERT_NE(p, nullptr);
    std::vector<int> shown;
    // Subscribed after Spawn, so the list holds just what the floor change below raises.
    auto floorSub =
        world::WorldManager::onFloorIndexChange.Subscribe([&](int f) { shown.push_back(f); });
    p->RPCChangeFloor(c.floor, c.keepPosition);
    Frames(2);
    EXPECT_EQ(p->floorIndex, c.expectedFloor);
    EXPECT_NEAR(p->transform().position().x, c.expectedPosition.x, 1e-3f);
    EXPECT_NEAR(p->transform().position().y, c.expectedPosition.y, 1e-3f);
    // An accepted change raises one event, even when the floor is the current one as in
    // SameFloorPortal. A refused index raises none.
    if (c.expectedFloor == c.floor)
        EXPECT_EQ(shown, std::vector<int>{c.floor});
    else
        EXPECT_TRUE(shown.empty());
}

// Portal starts at (3, 4) on floor 0, an offset of (3, 4) from its centre, and lands at (100 + 3,
// 0 + 4) = (103, 4). Index 2 is one past the last of the two floors, so it is refused just as -1
// is.
INSTANTIATE_TEST_SUITE_P(Player, PlayerFloorChange,
                         ::testing::Values(FloorCase{"Portal", 1, true, {103, 4}, 1},
                                           FloorCase{"SpawnFloor", 1, false, {3, 4}, 1},
                                           FloorCase{"SameFloorPortal", 0, true, {3, 4}, 0},
                                           FloorCase{"OutsideTheList", 2, true, {3, 4}, 0},
                                           FloorCase{"Negative", -1, false, {3, 4}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- remote copies ----

// A copy whose view belongs to a client that does not own it: a remote copy.
class PlayerRemoteCopy : public PlayerWorld {
protected:
    // The view's client, id and owner are replaced before the first Frame, so the character's
    // first-frame set-up already sees a copy that is not its own.
    PlayerCharacter* MakeRemote(Vec3 at) {
        GameObject& go = templates.Instantiate("PlayerCharacter", at, 0.0f);
        auto* v = go.GetComponent<NetworkView>();
        v->client = &stranger;
        v->viewId = 99;
        v->ownerActor = 2;
        Frame();
        auto* p = go.GetComponent<PlayerCharacter>();
        return p;
    }
    // Not one of the peers, so Frame does not service it, move its copies to a peer layer or hand
    // them a match.
    net::NetClient stranger;
};

struct LerpCase {
    const char* name;
    // Gap along x between the copy at the origin and its streamed target.
    float distance;
    bool glides;
};

class PlayerRemoteLerp : public PlayerRemoteCopy, public ::testing::WithParamInterface<LerpCase> {};

TEST_P(PlayerRemoteLerp, JumpsWhenNearOrFarAndGlidesBetween) {
    const LerpCase& c = GetParam();
    PlayerCharacter* p = MakeRemote({0, 0, 0});
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->isMine());
    EXPECT_EQ(p->rigidbodyComponent->bodyType(), Body::Static);
    // The targets are set directly, standing in for a received stream.
    p->targetPosition = {c.distance, 0};
    p->targetRotation = 33.0f;
    p->targetVelocity = {0.5f, 0};
    const float dt = 1.0f / 60.0f;
    Frame(dt);
    const float x = p->transform().position().x;
    if (c.glides) {
        // A glide covers 8 * dt of the gap per frame. For 0.5 at 1/60 s that is 0.5 * 8 / 60,
        // about 0.067.
        EXPECT_NEAR(x, c.distance * 8.0f * dt, 1e-4f);
    } else {
        EXPECT_FLOAT_EQ(x, c.distance);
    }
    // Rotation and velocity are taken over at once, whether the position glides or jumps.
    EXPECT_FLOAT_EQ(p->mainTransform->transform().localRotation(), 33.0f);
    EXPECT_EQ(p->currentVelocity(), (Vec2{0.5f, 0}));
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerRemoteLerp,
                         ::testing::Values(LerpCase{"Near", 0.05f, false},
                                           LerpCase{"Middle", 0.5f, true},
                                           LerpCase{"Far", 3.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerRemoteCopy, AttackFrameGlidesOnlyInsideItsBand) {
    PlayerCharacter* p = MakeRemote({0, 0, 0});
    ASSERT_NE(p, nullptr);
    const float dt = 1.0f / 60.0f;
    // The band is measured on the current frame, not on the gap: the last row's gap of 0.799
    // exceeds the middle row's 0.5, yet it counts as below. The middle row moves from 0.5 to about
    // 0.433.
    struct {
        float current, target;
        float expected;
    } cases[] = {
        {1.5f, 0.2f, 0.2f},                     // outside the band: replaced
        {0.5f, 0.0f, 0.5f - 0.5f * 8.0f * dt},  // inside: glides
        {0.001f, 0.8f, 0.8f},                   // below the band: replaced
    };
    for (const auto& c : cases) {
        // One copy serves all rows, so both the current and the target frame are set again to
        // leave nothing from the row before.
        p->SetCurrentFrame(c.current);
        p->targetFrame = c.target;
        Frame(dt);
        EXPECT_NEAR(p->currentFrame(), c.expected, 1e-5f) << "from " << c.current;
    }
}

TEST_F(PlayerRemoteCopy, StreamedStateRoundTripsAndStopsAtAWrongType) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* owner = Spawn(peer, {4, 5, 0});
    ASSERT_NE(owner, nullptr);
    // No frame may run between this and OnSerializeView, because the owner's update would turn the
    // body back to the input angle.
    owner->mainTransform->transform().SetLocalRotation(120.0f);
    owner->SetCurrentFrame(0.3f);
    net::StateStream out = net::StateStream::ForWriting();
    owner->OnSerializeView(out);
    // In order: a Vec2 position, a float rotation, a float attack frame and another Vec2. The
    // reader depends on both the order and the types.
    ASSERT_EQ(out.Values().size(), 4u);

    PlayerCharacter* remote = MakeRemote({0, 0, 0});
    net::StateStream in = net::StateStream::ForReading(out.TakeValues(), 1);
    remote->OnSerializeView(in);
    EXPECT_EQ(remote->targetPosition, (Vec2{4, 5}));
    EXPECT_FLOAT_EQ(remote->targetRotation, 120.0f);
    EXPECT_FLOAT_EQ(remote->targetFrame, 0.3f);

    // The rotation arrives as an int: the position before it stays, nothing after it applies.
    net::StateStream bad = net::StateStream::ForReading(
        {protocol::Vec2{7, 8}, int32_t{5}, 0.9f, protocol::Vec2{1, 1}}, 1);
    // The copy still holds 120 and 0.3 from the good stream. Had reading gone on past the int,
    // targetFrame would now be 0.9.
    remote->OnSerializeView(bad);
    EXPECT_EQ(remote->targetPosition, (Vec2{7, 8}));
    EXPECT_FLOAT_EQ(remote->targetRotation, 120.0f);
    EXPECT_FLOAT_EQ(remote->targetFrame, 0.3f);
}

TEST_F(PlayerRemoteCopy, RemoteCopyDropsTheIndicatorAndHidesSelfParts) {
    PlayerCharacter* p = MakeRemote({0, 0, 0});
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->interactionIndicator);
    ASSERT_EQ(p->selfTransforms.size(), 1u);
    EXPECT_FALSE(p->selfTransforms[0]->activeSelf());
    // Passing the copy itself as the spectated character turns its self parts on. The sneaking
    // check below shows that the name tag is hidden even then.
    p->RefreshSpectateVisibility(p);
    EXPECT_TRUE(p->selfTransforms[0]->activeSelf()) << "shown while this copy is spectated";
    EXPECT_TRUE(p->canSeeNameTag());
    p->isSneaking = true;
    EXPECT_FALSE(p->canSeeNameTag());
}

// ---- visibility ----

struct VisibilityCase {
    const char* name;
    // Inputs, written straight into the character's state.
    bool hidden, dead, escaped, enemy;
    // Expected results after the refresh. survivorLight also fixes the enemy light, which must be
    // its opposite.
    bool body, dynamic, collider, hurtbox, ambient, survivorLight;
};

class PlayerVisibility : public PlayerWorld,
                         public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(PlayerVisibility, StateDecidesBodyCollidersAndLights) {
    const VisibilityCase& c = GetParam();
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    // Switched on first, so that finding it off later can be put down to the refresh.
    p->flashlightTransform->SetActive(true);
    // A hide id of -1 means not hidden. The state is set directly, so no hiding spot with id 3 has
    // to exist.
    p->mHideID = c.hidden ? 3 : -1;
    p->mIsDead = c.dead;
    p->mIsEnd = c.escaped;
    p->mIsEnemy = c.enemy;
    // Called directly with no frame in between, so the checks see the result of this call alone.
    p->RefreshMainTransformVisibility();
    EXPECT_EQ(p->mainTransform->activeSelf(), c.body);
    EXPECT_EQ(p->rigidbodyComponent->bodyType() == Body::Dynamic, c.dynamic);
    EXPECT_EQ(p->colliderComponent->IsEnabled(), c.collider);
    EXPECT_EQ(p->hurtboxCollider->IsEnabled(), c.hurtbox);
    EXPECT_EQ(p->ambientZoneDetector->GetComponent<Collider2D>()->IsEnabled(), c.ambient);
    EXPECT_EQ(p->radiusLightPlayer->activeSelf(), c.survivorLight);
    EXPECT_EQ(p->radiusLightEnemy->activeSelf(), !c.survivorLight);
    // The flashlight is forced off for escaped and enemy characters, but hiding or dying leaves it
    // on.
    EXPECT_EQ(p->flashlightTransform->activeSelf(), !(c.escaped || c.enemy));
    EXPECT_EQ(p->enemyBody->activeSelf(), c.enemy);
}

// Hidden and Dead are near opposites: hiding removes the body but keeps the hurtbox, while death
// keeps the body visible and disables all three colliders. The enemy keeps its body and movement
// collider but has no hurtbox.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerVisibility,
    ::testing::Values(
        //            hidden dead  esc    enemy  body   dyn    coll   hurt   amb    light
        VisibilityCase{"Alive", false, false, false, false, true, true, true, true, true, true},
        VisibilityCase{"Hidden", true, false, false, false, false, false, false, true, false, true},
        VisibilityCase{"Dead", false, true, false, false, true, false, false, false, false, true},
        VisibilityCase{"Escaped", false, false, true, false, false, false, false, false, false,
                       true},
        VisibilityCase{"Enemy", false, false, false, true, true, true, true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf::player::test

namespace hf::player::test {
namespace {

// Every row of the character's call table: the wire name is "_" + its id, and no two rows share
// a name (a second handler would replace the first on the view).
TEST(PlayerCalls, WireNamesFollowTheirIdsAndAreUnique) {
    std::set<std::string> names;
// For a row with id Foo, NAME must read "_Foo". insert().second is false when the name is already
// in the set, which exposes a duplicate. The trailing dots absorb the columns not needed here.
#define HF_CHECK_ROW(Id, wireName, ...)                              \
    EXPECT_EQ(std::string(calls::Id::NAME), std::string("_") + #Id); \
    EXPECT_TRUE(names.insert(calls::Id::NAME).second) << wireName;
    // Expands the check once per row of the table, so a newly added call is covered without
    // touching this test.
    HF_PLAYER_CALLS(HF_CHECK_ROW)
#undef HF_CHECK_ROW
}

}  // namespace
}  // namespace hf::player::test
