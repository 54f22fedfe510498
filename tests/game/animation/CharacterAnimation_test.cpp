// The character's animator on a real character (offline room): which clip its state plays, the
// events that move it, and the footsteps that follow the floor tile under it.
#include "game/animation/CharacterAnimation.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/render/SpriteRenderer.h"

#include "game/animation/AnimationBinder.h"
#include "game/animation/AnimationComponents.h"
#include "game/audio/AudioManager.h"
#include "game/audio/AudioObject.h"
#include "game/audio/TileFootstep.h"
#include "game/network/ChatLog.h"
#include "game/player/PlayerHarness.h"
#include "game/world/WorldObjects.h"

namespace hf::animation::test {
namespace {

using player::PlayerCharacter;

// Fixture that puts an audio manager and an AnimationBinder into the player test world before any
// character exists. Tests then spawn a character, drive it through input, RPCs or hand-made
// animation events, run frames, and read back the animator's state, the sprite name or the sound
// history.
class CharacterAnimationTest : public player::test::PlayerWorld {
protected:
    // The base world comes first, then the component types are registered, then the audio system,
    // and only then the objects that use them. The binder has to be in place before SpawnAlone,
    // because it is what equips a newly spawned character with its animator and driver.
    void SetUp() override {
        PlayerWorld::SetUp();
        RegisterAnimComponents();
        RegisterAnimationComponents();
        AudioOptions o;
        o.headless = true;
        o.clipFolder = Assets::Resolve("audio");
        audioSystem = std::make_unique<AudioSystem>(o);
        GameObject& audio = GameObject::Create("Audio");
        audio.AddComponent<audio::AudioManager>();
        audioObject = audio;
        GameObject& b = GameObject::Create("Animation");
        binderObject = b;
        binder = &b.AddComponent<AnimationBinder>();
    }
    // The player world goes down first, while the audio system still exists. The two extra objects
    // are then destroyed and flushed before audioSystem is reset, so the audio manager is not left
    // alive without its system.
    void TearDown() override {
        PlayerWorld::TearDown();
        // These are held as Refs rather than raw pointers, so an object that is already gone
        // yields null and is skipped instead of being destroyed twice.
        for (const Ref<GameObject>& r : {audioObject, binderObject}) {
            if (GameObject* g = r.Get())
                Destroy(*g);
        }
        app.FlushDestroyed();
        audioSystem.reset();
        // This flag is static and outlives the fixture. The enemy test may leave it set, so it is
        // put back for whichever test runs next.
        network::ChatLog::localPlayerIsEnemy = false;
    }

    // Creates an offline peer and spawns one character on it. A gtest ASSERT cannot be used in a
    // function that returns a value, so a failed spawn is only recorded here and null can be
    // returned; callers assert on the result before using it.
    PlayerCharacter* SpawnAlone() {
        OfflinePeer();
        PlayerCharacter* p = Spawn(*peers.back());
        EXPECT_NE(p, nullptr);
        return p;
    }
    // The animator, the driver and the event receiver sit on mainTransform, not on the character's
    // root object, so every lookup in these tests goes through it.
    static Animator* BodyAnimator(PlayerCharacter& p) {
        return p.mainTransform->GetComponent<Animator>();
    }
    static std::string SurvivorSprite(PlayerCharacter& p) {
        return p.survivorBody->GetComponent<SpriteRenderer>()->spriteName();
    }
    static CharacterAnimationEvent* Events(PlayerCharacter& p) {
        return p.mainTransform->GetComponent<CharacterAnimationEvent>();
    }

    std::unique_ptr<AudioSystem> audioSystem;
    Ref<GameObject> audioObject;
    Ref<GameObject> binderObject;
    // Not owned: the component lives on binderObject and is valid until TearDown destroys that
    // object.
    AnimationBinder* binder = nullptr;
};

TEST_F(CharacterAnimationTest, ASpawnedCharacterGetsAnAnimatorWithTheCharacterController) {
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    Animator* a = BodyAnimator(*p);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->HasController());
    EXPECT_EQ(a->CurrentStateName(), "Idle");
    EXPECT_TRUE(a->keepAnimatorStateOnDisable) << "a character that hides resumes its pose";
    EXPECT_NE(p->mainTransform->GetComponent<CharacterAnimation>(), nullptr);
    EXPECT_NE(Events(*p), nullptr);
    // Binding twice (a second spawn event) adds nothing.
    binder->BindCharacter(*p);
    // The count must stay at one, since a second driver on the same body would write the same
    // animator parameters again.
    EXPECT_EQ(p->mainTransform->GetComponents<CharacterAnimation>().size(), 1u);
}

// The rows run in order on one character, so each also tests the transition out of the row before
// it. The last row repeats the first to show that sneaking is fully undone.
TEST_F(CharacterAnimationTest, MovementAndSneakingPickTheClip) {
    struct Case {
        Vec2 movement;
        bool sneaking;
        const char* state;
        const char* spritePrefix;
    };
    // The velocity parameter is the squared length of the input: {0, 0.5} gives 0.25 and walks,
    // {1, 0} gives 1 and runs. {0.6, 0.8} also gives 1, yet sneaks, so the sneaking flag wins over
    // speed.
    const Case cases[] = {
        {{0, 0}, false, "Idle", "player/survivor_idle"},
        {{1, 0}, false, "Run", "player/survivor_run"},
        {{0, 0.5f}, false, "Walk", "player/survivor_walk"},
        {{0.6f, 0.8f}, true, "Sneak", "player/survivor_sneak"},
        {{0, 0}, true, "SneakIdle", "player/survivor_sneak"},
        {{0, 0}, false, "Idle", "player/survivor_idle"},
    };
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The flag persists between rows, so the RPC is sent only when the row asks for a change.
        if (p->isSneaking != c.sneaking)
            p->RPCSetSneak(c.sneaking);
        core::InputManager::movement = c.movement;
        Frames(6);
        EXPECT_FLOAT_EQ(BodyAnimator(*p)->GetFloat("velocity"), c.movement.SqrLength());
        EXPECT_EQ(BodyAnimator(*p)->CurrentStateName(), c.state);
        // rfind with position 0 returns 0 only when the name starts with the prefix, which leaves
        // the clip free to be on any of its frames. Sneak and SneakIdle share a prefix, so the
        // state name above is what tells them apart.
        EXPECT_EQ(SurvivorSprite(*p).rfind(c.spritePrefix, 0), 0u) << SurvivorSprite(*p);
    }
}

// Covers both orders: a driver already running when the character dies, and one that starts
// afterwards and so never sees the change happen. The second must read the current state when it
// starts.
TEST_F(CharacterAnimationTest, DeathPlaysTheDeadClipAndADriverStartedLateFiresItAtOnce) {
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    p->SetIsDead(true);
    Frames(2);
    EXPECT_EQ(BodyAnimator(*p)->CurrentStateName(), "Dead");
    EXPECT_EQ(SurvivorSprite(*p), "player/survivor_dead");

    // A second body whose driver starts only now, while the character is already dead.
    GameObject& late = GameObject::Create("Late Body", &p->transform());
    GameObject::Create("Survivor", &late.transform()).AddComponent<SpriteRenderer>();
    auto& animator = late.AddComponent<Animator>();
    ASSERT_TRUE(animator.LoadController(binder->characterController));
    auto& driver = late.AddComponent<CharacterAnimation>();
    // The binder did not build this body, so the link to the character is made by hand. It must be
    // set before the next frames run, because that is when the driver starts and looks at the
    // character.
    driver.myCharacter = *p;
    Frames(2);
    EXPECT_EQ(animator.CurrentStateName(), "Dead");
}

// Follows the enemy form through idle, walk, back to idle and one attack. Stopping before the
// attack means the final return to EnemyIdle is judged with no movement input.
TEST_F(CharacterAnimationTest, TheEnemyFormIdlesWalksAndStrikesWithItsOwnClips) {
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    p->SetIsEnemy(true);
    Frames(2);
    Animator* a = BodyAnimator(*p);
    EXPECT_TRUE(a->GetBool("enemy"));
    EXPECT_EQ(a->CurrentStateName(), "EnemyIdle");
    EXPECT_EQ(
        p->enemyBody->GetComponent<SpriteRenderer>()->spriteName().rfind("player/enemy_idle", 0),
        0u);
    core::InputManager::movement = {0, 1};
    Frames(3);
    EXPECT_EQ(a->CurrentStateName(), "EnemyWalk");
    core::InputManager::movement = Vec2::Zero();
    Frames(3);

    p->Attack();
    Frames(6);
    EXPECT_TRUE(a->GetBool("attack"));
    EXPECT_EQ(a->CurrentStateName(), "EnemyAttack");
    // "t" rises from 0 to 1 through the attack.
    const float early = a->GetFloat("t");
    // The parameter is sampled after 6 frames and again after 18, both inside the attack. The
    // checks ask only that it rises and stays within 1, not for exact values that would depend on
    // the attack's length.
    Frames(12);
    const float later = a->GetFloat("t");
    EXPECT_GT(early, 0.0f);
    EXPECT_GT(later, early);
    EXPECT_LE(later, 1.0f);
    Frames(60);
    EXPECT_FALSE(p->attacking);
    EXPECT_FALSE(a->GetBool("attack"));
    EXPECT_EQ(a->CurrentStateName(), "EnemyIdle");
    // The flag stays for the rest of the session.
    EXPECT_TRUE(a->GetBool("enemy"));
}

// The first half runs a whole vault through the RPC and lets the clip end it; the second calls the
// event receiver directly, with no clip involved, to show that each event alone changes
// isVaulting.
TEST_F(CharacterAnimationTest, AVaultPlaysItsClipWhoseEventsBracketTheVault) {
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    // The end points are set before the RPC, which carries only the id, so the vault has its path
    // when it starts.
    p->vaultFrom = {0, 0, 0};
    p->vaultTo = {0, 2, 0};
    p->RPCSetVaultID(7);
    Frames(2);
    EXPECT_TRUE(p->isVaulting);
    EXPECT_EQ(BodyAnimator(*p)->CurrentStateName(), "Vault");
    EXPECT_EQ(SurvivorSprite(*p).rfind("player/survivor_vault", 0), 0u);
    Frames(40);
    EXPECT_FALSE(p->isVaulting);
    EXPECT_EQ(BodyAnimator(*p)->CurrentStateName(), "Idle");

    // The clip's events alone: StartVault starts a vault that is not running, EndVault ends it.
    CharacterAnimationEvent* ev = Events(*p);
    ASSERT_TRUE(ev->OnAnimationEvent(AnimationEvent{0.0f, "StartVault", 0.0f, 0, ""}));
    EXPECT_TRUE(p->isVaulting);
    // The lower-case name is deliberate: event names are matched without regard to case. The true
    // result means the event was recognised.
    ASSERT_TRUE(ev->OnAnimationEvent(AnimationEvent{0.0f, "endvault", 0.0f, 0, ""}));
    EXPECT_FALSE(p->isVaulting);
}

// AttackDash ignores the event's amount and takes attackDashAmount, so its rows pass 0 and still
// expect 0.6. At facing 90 the offset (0, 0.6) turns into (-0.6, 0). MoveX and MoveY are accepted
// but must not move the body.
TEST_F(CharacterAnimationTest, MovingEventsShiftTheBodyAlongItsFacingOnTheOwningPeer) {
    struct Case {
        const char* function;
        float amount;
        float facing;
        Vec2 offset;
    };
    // Facing 0 is up (+y); 90 degrees turns counter-clockwise, so "up" becomes -x.
    const Case cases[] = {
        {"AttackDash", 0.0f, 0.0f, {0.0f, 0.6f}},
        {"AttackDash", 0.0f, 90.0f, {-0.6f, 0.0f}},
        {"MoveRigidbodyX", 1.5f, 0.0f, {1.5f, 0.0f}},
        {"MoveRigidbodyY", -0.5f, 0.0f, {0.0f, -0.5f}},
        {"MoveRigidbodyY", 1.0f, 90.0f, {-1.0f, 0.0f}},
        {"MoveX", 3.0f, 0.0f, {0.0f, 0.0f}},
        {"MoveY", 3.0f, 0.0f, {0.0f, 0.0f}},
    };
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    // The table above has 0.6 written into it, so a change to the character data fails here with a
    // clear cause rather than as a wrong offset.
    ASSERT_FLOAT_EQ(p->data.attackDashAmount, 0.6f);
    CharacterAnimationEvent* ev = Events(*p);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " facing " + std::to_string(c.facing));
        // Facing is set on mainTransform while the shift is measured on the character's root. The
        // root is never moved back between rows, so each row compares against its own starting
        // position.
        p->mainTransform->transform().SetLocalRotation(c.facing);
        const Vec2 before = p->transform().position().XY();
        ASSERT_TRUE(ev->OnAnimationEvent(AnimationEvent{0.0f, c.function, c.amount, 0, ""}));
        const Vec2 moved = p->transform().position().XY() - before;
        EXPECT_NEAR(moved.x, c.offset.x, 1e-4f);
        EXPECT_NEAR(moved.y, c.offset.y, 1e-4f);
    }
}

TEST_F(CharacterAnimationTest, ARemoteCopyVaultsOnTheClipWhileItsEventsMoveNothing) {
    // A copy whose view belongs to a client that does not own it.
    GameObject& go = templates.Instantiate("PlayerCharacter", {0, 0, 0}, 0.0f);
    auto* v = go.GetComponent<player::NetworkView>();
    // The view keeps a plain pointer to this local client. That is why the copy is destroyed and
    // flushed at the end of the test, before the client goes out of scope.
    net::NetClient stranger;
    v->client = &stranger;
    v->viewId = 99;
    v->ownerActor = 2;
    // The view's client, id and owner are set before this frame, so the components first run with
    // the copy already belonging to someone else.
    Frame();
    auto* p = go.GetComponent<PlayerCharacter>();
    ASSERT_FALSE(p->isMine());
    Animator* a = BodyAnimator(*p);
    ASSERT_NE(a, nullptr) << "every peer animates every copy";

    p->HandleSetVaultID(4);
    Frames(2);
    EXPECT_EQ(a->CurrentStateName(), "Vault");
    EXPECT_TRUE(p->isVaulting);
    Frames(40);
    EXPECT_FALSE(p->isVaulting);
    EXPECT_EQ(a->CurrentStateName(), "Idle");

    CharacterAnimationEvent* ev = Events(*p);
    const Vec2 before = p->transform().position().XY();
    // The events still report true on a copy that is not owned: they are recognised, but their
    // movement is not applied. A zero amount would prove nothing for the two MoveRigidbody events,
    // hence 2.
    for (const char* f : {"AttackDash", "MoveRigidbodyX", "MoveRigidbodyY"})
        ASSERT_TRUE(ev->OnAnimationEvent(AnimationEvent{0.0f, f, 2.0f, 0, ""})) << f;
    EXPECT_EQ(p->transform().position().XY(), before) << "its motion comes from the stream";
    Destroy(go);
    app.FlushDestroyed();
}

// ---- footsteps ----

class FootstepTest : public CharacterAnimationTest {
protected:
    // A floor tile of `sprite` centred at `at`, `size` units wide, on floor 0.
    GameObject& AddTile(const std::string& sprite, Vec2 at, Vec2 size) {
        // The tile is parented under the object that SetUp made on floor 0, so SetUp must have
        // run. Later tiles count as lying over earlier ones in these tests, which makes the order
        // of the calls matter.
        GameObject& tile = GameObject::Create("Tile " + sprite, &tiles->transform());
        tile.transform().SetPosition(Vec3(at));
        tile.AddComponent<SpriteRenderer>().SetSpriteName(sprite);
        auto& t = tile.AddComponent<world::FloorTile>();
        t.spriteRenderer = tile.GetComponent<SpriteRenderer>();
        t.SetSize(size);
        return tile;
    }
    void SetUp() override {
        CharacterAnimationTest::SetUp();
        world::WorldManager& wm = AddWorld();
        tiles = &GameObject::Create("Tiles", &wm.floors[0].floorTransform->transform());
    }
    GameObject* tiles = nullptr;
};

TEST_F(FootstepTest, TheStepSoundFollowsTheLastTileTouched) {
    // A checkered tile floor with a carpet lying over its right part.
    AddTile("tiles_checker", {0, 0}, {6, 6});
    // The carpet covers x from 1 to 3 and y from -1 to 1, inside a floor that reaches from -3 to
    // 3. Any point on the carpet is therefore also on the checkered tile.
    AddTile("carpet_red", {2, 0}, {2, 2});
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    CharacterAnimationEvent* ev = Events(*p);
    struct Step {
        Vec2 at;
        const char* set;
    };
    // The order matters because the sound follows changes of contact. (-1, 2) leaves the carpet
    // but not the floor, so the tile set returns; (20, 20) leaves both; the step back to (2, 0)
    // meets both tiles together.
    const Step walk[] = {
        {{-2, 0}, "footstep-tile"},
        {{1.5f, 0}, "footstep-carpet"},  // onto the carpet lying over the tiles
        {{2.5f, 0.5f}, "footstep-carpet"},
        {{-1, 2}, "footstep-tile"},   // off the carpet: back on the tiles
        {{20, 20}, "footstep-wood"},  // no tile: the default set
        {{2, 0}, "footstep-carpet"},  // both at once: the carpet is drawn last
    };
    for (const Step& s : walk) {
        SCOPED_TRACE(s.set);
        ev->TouchTilesAt(s.at);
        EXPECT_EQ(ev->tileFootstep->currentTileAudioSet.audioSetName, s.set);
    }
}

TEST_F(FootstepTest, RunningPlaysFootstepsOfTheSurfaceAudibleToTheMonster) {
    // The carpet reaches 20 units each way from the spawn area, so the run does not leave it and
    // every footstep should be of the carpet set.
    AddTile("carpet_green", {0, 0}, {40, 40});
    PlayerCharacter* p = SpawnAlone();
    ASSERT_NE(p, nullptr);
    audioSystem->ClearHistory();
    core::InputManager::movement = {1, 0};
    Frames(60);
    int steps = 0;
    for (const PlayRecord& r : audioSystem->History()) {
        if (r.clipName.rfind("footstep-", 0) == 0) {
            ++steps;
            EXPECT_EQ(r.clipName.rfind("footstep-carpet", 0), 0u) << r.clipName;
            EXPECT_FLOAT_EQ(r.spatialBlend, 1.0f);
        }
    }
    // One second of running at two steps per 0.56 s clip.
    EXPECT_GE(steps, 3);
    EXPECT_LE(steps, 4);
    bool audible = false;
    for (const audio::AudioObject* o : app.FindObjectsOfType<audio::AudioObject>())
        audible = audible || o->audible;
    EXPECT_TRUE(audible) << "a survivor's footsteps carry a hearing radius";

    // Standing still makes no steps.
    core::InputManager::movement = Vec2::Zero();
    // These frames let the run clip give way to idle. A last step may still fall here, so the
    // history is cleared afterwards and only then must stay empty.
    Frames(10);
    audioSystem->ClearHistory();
    Frames(60);
    EXPECT_TRUE(audioSystem->History().empty());
}

}  // namespace
}  // namespace hf::animation::test
