// The monster on a hand-driven clock: patrol, hearing, sight, chase, attack, stairs, hiding.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/pathfinding/PathFollower.h"
#include "engine/pathfinding/PathSeeker.h"
#include "engine/render/SpriteRenderer.h"

#include "game/ai/states/EnemyStates.h"
#include "game/audio/AudioManager.h"
#include "game/audio/AudioObject.h"
#include "game/audio/SoundCue.h"
#include "game/mapdata/PropsList.h"
#include "game/props/Door.h"

#include "MonsterWorld.h"

namespace hf::ai::test {
namespace {

using player::PlayerCharacter;

// A sound object as the audio manager would leave it, without a clip.
audio::AudioObject& MakeSound(Vec2 at, float radius, int floor) {
    GameObject& go = GameObject::Create("Sound");
    go.transform().SetPosition(Vec3(at));
    // Position, reach, audibility and floor are set by hand so that Hear can be called on it
    // directly, without any playback.
    auto& a = go.AddComponent<audio::AudioObject>();
    a.radius = radius;
    a.audible = true;
    a.floorIndex = floor;
    return a;
}

// The start delay is checked frame by frame, then each change of destination is recorded with its
// time. The positions show that the points are reachable and the times show that the pauses are
// kept.
TEST_F(MonsterWorld, PatrolWaitsThenWalksToWalkablePointsNearAFloorCentreAndPausesAtEach) {
    AddWorld({0}, 16.0f);
    // Covers x from 2.5 to 3.5 and y from -5 to 5 on a floor reaching 8 units each way, so there
    // is room to walk round either end.
    AddWall({3, 0}, {1, 10});
    Scan();
    Enemy& e = SpawnMonster({-2, -2});
    ASSERT_EQ(StateName(e), PatrolState::NAME);
    EXPECT_EQ(e.currentState(), AIStates::Patrol);
    EXPECT_FALSE(e.canMove()) << "it stands still before the patrol's start delay";
    // The first destination comes after the 0.1 s start delay.
    Frame();
    EXPECT_FALSE(e.canMove());
    Frames(2);
    ASSERT_TRUE(e.canMove());
    std::vector<Vec2> points{e.actualTarget().position};
    // Three frames have run since the spawn returned, one and then two, so the clock starts at
    // 0.15 s.
    std::vector<float> changes{3 * DT};
    float t = 3 * DT;
    // At most 80 s of simulated time; a monster that stops patrolling fails the count below
    // instead of hanging the test.
    for (int i = 0; i < 1600 && points.size() < 4; ++i) {
        Frame();
        t += DT;
        // An exact comparison is enough, because the destination is replaced as a whole and does
        // not drift between draws.
        if (e.actualTarget().position != points.back()) {
            EXPECT_LT((e.Position() - points.back()).SqrLength(), 0.5f * 0.5f)
                << "the next point comes only after reaching this one";
            points.push_back(e.actualTarget().position);
            changes.push_back(t);
        }
    }
    ASSERT_GE(points.size(), 3u) << "patrols from point to point";
    for (Vec2 p : points) {
        EXPECT_LE(std::sqrt(p.SqrLength()), 20.0f + 0.5f) << "within 20 units of the centre";
        // The mask 1u selects graph 0, the only one here, so the distance returned is that to the
        // nearest node of this floor.
        const auto n = paths.GetNearest(Vec3(p), 1u);
        ASSERT_TRUE(n.Valid());
        EXPECT_LT(n.node.distance, 0.01f) << "on the centre of a walkable node";
        EXPECT_FALSE(p.x > 2.4f && p.x < 3.6f) << "never inside the wall";
    }
    // Between two points: the walk, the pause at the point, the 0.1 s start delay and the 1 s
    // arrival-check delay.
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_GE(changes[i] - changes[i - 1], e.Data().patrolPointPauseTime +
                                                   PatrolState::START_DELAY +
                                                   PatrolState::ARRIVAL_CHECK_DELAY - DT);
}

// With a speed of zero the monster gets destinations and paths but cannot come any closer, which
// leaves the lack of headway as the only reason to change its point.
TEST_F(MonsterWorld, APatrolPointItMakesNoHeadwayTowardsIsGivenUpForTheNext) {
    AddWorld({0}, 16.0f);
    Scan();
    Enemy& e = SpawnMonster({-2, -2});
    // Wedged (against furniture by a wall, say): it has its path and walks it without getting
    // anywhere.
    ASSERT_NE(e.data.Get(), nullptr);
    e.data.Get()->movementSpeed = 0.0f;
    Frames(3);
    ASSERT_TRUE(e.canMove());
    std::vector<float> changes;
    Vec2 target = e.actualTarget().position;
    float t = 0.0f;
    // 20 s come to about 400 frames, enough for at least two points to be given up.
    for (int i = 0; i < static_cast<int>(20.0f / DT); ++i) {
        Frame();
        t += DT;
        if (e.actualTarget().position != target) {
            target = e.actualTarget().position;
            changes.push_back(t);
        }
    }
    EXPECT_LT((e.Position() - Vec2(-2, -2)).SqrLength(), 0.01f) << "it got nowhere";
    // Two changes are the least that give an interval to measure; with fewer, the loop below would
    // check nothing.
    ASSERT_GE(changes.size(), 2u) << "it does not wait for ever on a point it cannot reach";
    // Each point is given up only after its time without headway (and the pause and delays).
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_GE(changes[i] - changes[i - 1],
                  PatrolState::STUCK_SECONDS + PatrolState::ARRIVAL_CHECK_DELAY - DT);
}

// Hear only records a search point, which can be read at once; the state machine acts on it in the
// next frame. The three sounds differ in floor and reach, so the refusals are told apart from the
// one that is accepted.
TEST_F(MonsterWorld, ASoundStartsASearchOnTheNextTickButNotFromAnotherFloorOrDuringAChase) {
    AddWorld({0, 1});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    // On the neighbouring floor, even at the same place relative to the world: ignored.
    e.Hear(MakeSound(Center(1), 8.0f, 1));
    EXPECT_FALSE(e.searchPoint.has_value());
    // Out of the sound's reach: ignored.
    e.Hear(MakeSound({9, 0}, 3.0f, 0));
    EXPECT_FALSE(e.searchPoint.has_value());
    // About 3.2 units away (the root of 3 * 3 + 1 * 1), inside the radius of 6. The sound before
    // it lay 9 units off with a radius of 3.
    e.Hear(MakeSound({3, 1}, 6.0f, 0));
    ASSERT_TRUE(e.searchPoint.has_value());
    EXPECT_EQ(e.searchPoint->position, Vec2(3, 1));
    Frame();
    EXPECT_EQ(StateName(e), SearchState::NAME);
    EXPECT_EQ(e.currentState(), AIStates::Search);

    // While chasing, a sound changes nothing.
    Pin(e);
    // Close enough to be noticed even from behind, so the chase does not depend on which way the
    // search had turned the monster.
    PlayerCharacter& p = SpawnSurvivor(e.Position() + Vec2(0, -1.2f));
    ASSERT_TRUE(RunUntil([&] { return StateName(e) == ChaseState::NAME; }, 40));
    // A copy, so a later change to the monster's own point shows up. The chase may have left it
    // empty, hence the comparison of presence before that of position.
    const std::optional<TargetPoint> before = e.searchPoint;
    e.Hear(MakeSound({-3, -3}, 6.0f, 0));
    EXPECT_EQ(e.searchPoint.has_value(), before.has_value());
    if (before && e.searchPoint) {
        EXPECT_EQ(e.searchPoint->position, before->position);
    }
    (void)p;
}

// The survivor stands 0.9 ahead, both visible and within reach. What matters is the order in which
// the states appear, not the frame on which each begins.
TEST_F(MonsterWorld, SeenAndAttackableInTheSameTickTheChaseWinsAndTheAttackFollows) {
    AddWorld({0});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    PlayerCharacter& p = SpawnSurvivor({0, 0.9f});
    std::vector<std::string> states;
    for (int i = 0; i < 40; ++i) {
        Frame();
        // Only changes are recorded, so a state that lasts many frames appears once and the
        // indices below stand for successive states.
        if (states.empty() || states.back() != StateName(e))
            states.push_back(StateName(e));
    }
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], PatrolState::NAME);
    EXPECT_EQ(states[1], ChaseState::NAME) << "chase is evaluated before attack";
    EXPECT_EQ(states[2], AttackState::NAME);
    (void)p;
}

// Two endings of the same chase are compared: losing sight runs through the retention time, while
// a death skips it. The survivor is moved by hand, so no walking time enters the measurement.
TEST_F(MonsterWorld, AChaseEndsAfterTheRetentionTimeWithoutSightAndAtOnceOnDeath) {
    AddWorld({0});
    // A closed cell the monster cannot reach or see into.
    AddWall({0, 4}, {6, 0.4f});
    // The four walls leave an inside of x from -2.8 to 2.8 and y from 4.2 to 7.8, with the
    // survivor put at its middle, (0, 6).
    AddWall({0, 8}, {6, 0.4f});
    AddWall({-3, 6}, {0.4f, 4});
    AddWall({3, 6}, {0.4f, 4});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    PlayerCharacter& p = SpawnSurvivor({0, 1.2f});
    ASSERT_TRUE(RunUntil([&] { return StateName(e) == ChaseState::NAME; }, 20));
    // Into the cell, out of sight.
    p.transform().SetPosition({0, 6, 0});
    // One frame for the monster to register the loss before counting starts. This uncounted frame
    // is part of why the tolerance below is 2.5 frames, or 0.125 s.
    Frame();
    ChaseState& chase = *Mind(e).chaseState();
    const float retention = e.Data().chaseRetentionTime;
    int frames = 0;
    // The limit of 400 frames (20 s) ends the loop even if the chase never does; the state check
    // after it then fails.
    while (StateName(e) == ChaseState::NAME && frames < 400) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(StateName(e), SearchState::NAME);
    EXPECT_NEAR(frames * DT, retention, 2.5f * DT) << "the chase lasts the retention time";
    ASSERT_TRUE(e.searchPoint.has_value());
    // The first search step already moved the point by up to WANDER_RADIUS.
    const float r = SearchState::WANDER_RADIUS + 0.5f;
    // Squared lengths on both sides give the same answer as comparing distances, without a root.
    EXPECT_LT((e.searchPoint->position - Vec2(0, 6)).SqrLength(), r * r)
        << "the search starts at the last known point";
    (void)chase;

    // Death ends a chase on the next tick.
    p.transform().SetPosition(Vec3(e.Position() + Vec2(0, -1.2f)));
    ASSERT_TRUE(RunUntil([&] { return StateName(e) == ChaseState::NAME; }, 60));
    p.SetIsDead(true);
    // A single frame is allowed, so waiting out the retention time after a death would fail here.
    Frame();
    EXPECT_EQ(StateName(e), SearchState::NAME);
}

// Covers one whole swing run by the game loop, then drives the hit box by hand to test its
// once-per-swing rule apart from the timing.
TEST_F(MonsterWorld, AnAttackLastsItsTimeMotionlessAndHitsEachTargetOncePerSwing) {
    AddWorld({0});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    PlayerCharacter& p = SpawnSurvivor({0, 0.8f});
    int ends = 0;
    Subscription endSub = e.onAttackEnd.Subscribe([&] { ++ends; });
    // Stops on the first frame in which the attack is under way, so the position taken below is
    // where the swing began.
    ASSERT_TRUE(RunUntil([&] { return e.isAttacking(); }, 40));
    Animator* anim = e.mainTransform->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->HasController());
    const Vec2 at = e.Position();
    // The tick that entered the attack counted its frame already.
    int frames = 1;
    while (e.isAttacking() && frames < 100) {
        Frame();
        ++frames;
        EXPECT_LT((e.Position() - at).SqrLength(), 1e-4f) << "motionless during the swing";
    }
    EXPECT_EQ(ends, 1);
    // attackSpeed is a duration in seconds, not a rate. The tolerance is far smaller than a frame,
    // so the count must match exactly: a swing of 1 s would need 20 frames.
    EXPECT_NEAR(static_cast<float>(frames) * DT, e.Data().attackSpeed, 1e-3f);
    EXPECT_EQ(p.hitpoints(), PlayerCharacter::MAX_HITPOINTS - e.Data().maxDamage)
        << "one swing, one hit of maxDamage";
    EXPECT_FALSE(e.canMove()) << "moves again only after a new destination";

    // The same target touched twice in one activation of the hit box is hit once.
    EnemyHitbox* box = e.gameObject().GetComponentInChildren<EnemyHitbox>(true);
    ASSERT_NE(box, nullptr);
    // Switching the box on opens a new activation, so the hit from the finished swing does not
    // shield the survivor from the first touch here.
    box->gameObject().SetActive(true);
    const int before = p.hitpoints();
    // Called directly rather than through a physics contact, so both touches certainly fall within
    // the same activation.
    box->Touch(p, true, p.transform().position().XY());
    box->Touch(p, true, p.transform().position().XY());
    // Hitpoints stop at zero, so a survivor with less left than maxDamage ends at 0 rather than
    // below it.
    EXPECT_EQ(p.hitpoints(), std::max(0, before - e.Data().maxDamage));
    box->gameObject().SetActive(false);
    EXPECT_TRUE(box->hitList.empty()) << "switching the hit box off forgets the swing";
}

TEST_F(MonsterWorld, TheMonsterBreathesEverySixSecondsWhereItStands) {
    AddWorld({0});
    Scan();
    GameObject& sounds = GameObject::Create("Audio");
    sounds.AddComponent<audio::AudioManager>();
    // Null until the spawn returns, and the spawn itself runs a frame. The check in the handler
    // reports a breath that comes that early instead of reading through null.
    Enemy* monster = nullptr;
    int breaths = 0;
    Subscription sub = audio::SoundCue::onPlayed.Subscribe([&](const audio::SoundCue& c) {
        if (c.kind != audio::SoundCueKind::MonsterBreath)
            return;
        ++breaths;
        ASSERT_NE(monster, nullptr);
        // Compared while the cue is being played, since the monster is free to patrol and will
        // have moved on by the end of the test.
        EXPECT_LT(Distance(c.position, monster->Position()), 0.01f) << "where it is";
        EXPECT_TRUE(c.spatial);
    });
    monster = &SpawnMonster({3, 1});
    // 13 s take in the breaths at about 2 s and 8 s and stop short of the one at about 14 s, so
    // the expected count is two.
    Frames(static_cast<int>(13.0f / DT));
    // At about 2 s after it appears, then every 6 s.
    EXPECT_EQ(breaths, 2);
}

// The wall fills y from 0.45 to 0.65, between the monster at 0 and the survivor at 1.0. Touch is
// called directly, so the contact is a given and only the test for something in between can
// prevent the damage.
TEST_F(MonsterWorld, AWallStopsABlow) {
    AddWorld({0});
    AddWall({0, 0.55f}, {4, 0.2f});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    PlayerCharacter& p = SpawnSurvivor({0, 1.0f});
    EnemyHitbox* box = e.gameObject().GetComponentInChildren<EnemyHitbox>(true);
    ASSERT_NE(box, nullptr);
    box->gameObject().SetActive(true);
    Physics2D::Of(app).SyncTransforms();
    box->Touch(p, true, p.transform().position().XY());
    EXPECT_EQ(p.hitpoints(), PlayerCharacter::MAX_HITPOINTS);
}

// Mixes two ways of naming a floor: start and finalGraph are places in the list, while target and
// expected hold floor indices. In {0, 3, 4}, floor 4 is the target but its place is 2.
struct RouteCase {
    const char* name;
    std::vector<int> floors;
    int start;  // position in floors
    int target;
    std::vector<int> expected;
    // The graph the seeker must be limited to on arrival, counted in the order in which AddWorld
    // creates them.
    int finalGraph;
};

class MonsterRoutes : public MonsterWorld, public ::testing::WithParamInterface<RouteCase> {};

// Drives the monster across several floors and records each change of floor as it happens. The
// order of floors, the place of arrival and the graph searched afterwards are checked separately,
// because a monster could reach the right floor with any of them wrong.
TEST_P(MonsterRoutes, TakesEveryStaircaseOnTheWayAndKeepsItsPlaceOnEachFloor) {
    const RouteCase& c = GetParam();
    world::WorldManager& wm = AddWorld(c.floors);
    Scan();
    Enemy& e =
        SpawnMonster(Center(c.start) + Vec2(1, -2), c.floors[static_cast<std::size_t>(c.start)]);
    Frames(3);
    std::vector<int> visited;
    std::vector<Vec2> offsets;
    // The position is taken inside the event, before the monster walks on, so the offset is the
    // place where it arrived.
    Subscription sub = e.worldEntityComponent->onFloorIndexChange.Subscribe([&](int x) {
        visited.push_back(x);
        for (const world::Floor& f : wm.floors) {
            if (f.index == x)
                offsets.push_back(e.Position() - f.center());
        }
    });
    // Keep the destination on the target floor whatever the patrol wants.
    Vec2 goal;
    for (const world::Floor& f : wm.floors) {
        if (f.index == c.target)
            goal = f.center() + Vec2(-2, -3);
    }
    // Allows 60 s and stops as soon as the target floor is reached. The destination is set again
    // each frame because the patrol would otherwise replace it.
    for (int i = 0; i < 1200 && e.floorIndex() != c.target; ++i) {
        e.SetDestination(goal, c.target);
        Frame();
    }
    EXPECT_EQ(visited, c.expected);
    // Stairs up and down both lie 4 units above the centre in y and differ only in x, so checking
    // y alone serves climbing and descending alike.
    for (Vec2 o : offsets)
        EXPECT_LT(std::abs(o.y - 4.0f), 0.8f) << "arrives at the stairs' place on the new floor";
    // The mask has one bit per graph: graph 2 gives 1 << 2 = 4, and any further bit would let the
    // search stray onto another floor.
    EXPECT_EQ(e.seekerComponent->graphMask, 1u << static_cast<unsigned>(c.finalGraph))
        << "searches the new floor's graph only";
}

// The third case jumps from floor 0 to floor 3, so the next floor must come from the stairs' links
// and not from adding one. It also ends on floor 4 with graph 2, which tells index and place
// apart. The last argument names each case, and GoogleTest needs those names to be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Stairs, MonsterRoutes,
    ::testing::Values(RouteCase{"TwoUp", {0, 1, 2}, 0, 2, {1, 2}, 2},
                      RouteCase{"TwoDown", {0, 1, 2}, 2, 0, {1, 0}, 0},
                      RouteCase{"OverAGapInTheFloorNumbers", {0, 3, 4}, 0, 4, {3, 4}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The stairs from floor 0 to floor 1 are still there, so a monster that merely headed upwards
// would climb them and get stuck. Staying put shows that the whole route is considered before the
// first step.
TEST_F(MonsterWorld, NoStaircaseTowardTheTargetFloorLeavesItStandingInsteadOfBouncing) {
    world::WorldManager& wm = AddWorld({0, 1, 2});
    // The staircase between floors 1 and 2 is gone.
    wm.floors[1].portalUpstairs.Reset();
    // Both ends are cleared, so the link is missing from either side.
    wm.floors[2].portalDownstairs.Reset();
    Scan();
    Enemy& e = SpawnMonster({1, -2}, 0);
    std::vector<int> visited;
    Subscription sub =
        e.worldEntityComponent->onFloorIndexChange.Subscribe([&](int x) { visited.push_back(x); });
    for (int i = 0; i < 400; ++i) {
        e.SetDestination(Center(2), 2);
        Frame();
    }
    // An empty list also rules out a trip up and back, which the final floor index alone would not
    // reveal.
    EXPECT_TRUE(visited.empty()) << "no way to floor 2: it never sets off";
    EXPECT_EQ(e.floorIndex(), 0);
}

// The same hidden survivor is tried twice, first hidden before being noticed and then hiding while
// being chased. Only the second is still found.
TEST_F(MonsterWorld, AHiddenSurvivorWithinCloseRangeIsNeitherSeenNorStruckUnlessSeenHiding) {
    AddWorld({0});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    Pin(e);
    // Behind it, within the close range (from its eye) but out of a blow's reach.
    PlayerCharacter& p = SpawnSurvivor({0, -1.2f});
    // Any id other than the -1 used below serves for a hiding place here; no such prop has to
    // exist in this world.
    p.mHideID = 12;
    Frames(20);
    EXPECT_EQ(Sensor(e).chasingPlayer(), nullptr);
    EXPECT_NE(StateName(e), ChaseState::NAME);
    // Calls the damage check directly, so hiding is what protects the survivor and not the lack of
    // a swing.
    e.CheckDamage(p);
    EXPECT_EQ(p.hitpoints(), PlayerCharacter::MAX_HITPOINTS) << "not struck in hiding";

    // Seen going into hiding: still found.
    p.mHideID = -1;
    ASSERT_TRUE(RunUntil([&] { return Sensor(e).chasingPlayer() == &p; }, 10));
    // Changed between two frames while the survivor is the current chase target, which is what
    // makes the hiding count as seen.
    p.mHideID = 12;
    Frames(4);
    EXPECT_TRUE(Sensor(e).SawHide(p));
    EXPECT_EQ(Sensor(e).chasingPlayer(), &p);
}

// A floor not shown on this machine is switched off with its walls; the monster there still
// does not see through them (it looks along the floor's grid instead).
struct HiddenFloorCase {
    const char* name;
    // Whether floor 0 stays switched on during the sight check; the scan runs with it on in either
    // case.
    bool shown;
    bool wall;
};

class MonsterOnHiddenFloor : public MonsterWorld,
                             public ::testing::WithParamInterface<HiddenFloorCase> {};

// Sight must give the same answer whether or not the floor's colliders are active, so the expected
// result depends on c.wall alone.
TEST_P(MonsterOnHiddenFloor, WallsStillBlockItsSight) {
    const HiddenFloorCase& c = GetParam();
    world::WorldManager& wm = AddWorld({0, 1});
    GameObject* floor0 = wm.floors[0].floorTransform.Get();
    ASSERT_NE(floor0, nullptr);
    // Moved from the world root to the floor, so that switching the floor off takes the wall along
    // with it.
    if (c.wall)
        AddWall({0, 3}, {4, 1}).transform().SetParent(&floor0->transform(), true);
    // Has to run before the floor is switched off: the scan needs the wall's collider, and the
    // grid then keeps the blocked nodes after the collider is gone.
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    floor0->SetActive(c.shown);
    Physics2D::Of(app).SyncTransforms();
    // The eye sits 0.25 ahead of the body.
    EXPECT_EQ(e.CanSeePlayer({0, 6.25f}).has_value(), !c.wall);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonsterOnHiddenFloor,
                         ::testing::Values(HiddenFloorCase{"ShownWall", true, true},
                                           HiddenFloorCase{"ShownOpen", true, false},
                                           HiddenFloorCase{"HiddenWall", false, true},
                                           HiddenFloorCase{"HiddenOpen", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SightCase {
    const char* name;
    // Measured from the eye, not from the body; the test adds the 0.25 between them.
    Vec2 at;
    bool wall;
    bool seen;
};

class MonsterSight : public MonsterWorld, public ::testing::WithParamInterface<SightCase> {};

TEST_P(MonsterSight, RangeAngleAndWalls) {
    const SightCase& c = GetParam();
    AddWorld({0});
    // Puts a small box about halfway along the line of sight. For a survivor 5 ahead its centre is
    // at y = 0.25 + 4.75 * 0.5 = 2.625, between the eye at 0.25 and the survivor at 5.25.
    if (c.wall)
        AddWall({c.at.x * 0.5f, 0.25f + (c.at.y - 0.25f) * 0.5f}, {0.3f, 0.3f});
    Scan();
    Physics2D::Of(app).SyncTransforms();
    Enemy& e = SpawnMonster({0, 0});
    // The eye sits 0.25 ahead of the body.
    const auto vis = e.CanSeePlayer(c.at + Vec2(0, 0.25f));
    EXPECT_EQ(vis.has_value(), c.seen);
}

// The cases sit on either side of each limit. The range is exclusive: 6 is seen and exactly 8 is
// not. The factors 0.766044 and 0.642788 are the cosine and sine of 40 degrees from the x axis, so
// that point lies 50 degrees off straight ahead and is still seen; the next lies 52 degrees off
// and is not. Close by, the angle stops mattering, as 1.4 behind is seen, but a wall still blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonsterSight,
    ::testing::Values(SightCase{"AheadInRange", {0, 6}, false, true},
                      SightCase{"AtVisionDistance", {0, 8}, false, false},
                      SightCase{"AtHalfTheAngle", {6 * 0.766044f, 6 * 0.642788f}, false, true},
                      SightCase{
                          "JustOutsideTheAngle", {6 * 0.788011f, 6 * 0.615661f}, false, false},
                      SightCase{"BehindFar", {0, -5}, false, false},
                      SightCase{"BehindClose", {0, -1.4f}, false, true},
                      SightCase{"AheadBehindAWall", {0, 5}, true, false},
                      SightCase{"CloseBehindAWall", {0, 1.2f}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The second survivor is nearer and stands in the line to the first, so a choice by distance would
// switch targets. Pinning the monster keeps both distances fixed.
TEST_F(MonsterWorld, TwoPlayersInSightTheFirstListedIsChased) {
    AddWorld({0});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    Pin(e);
    PlayerCharacter& far = SpawnSurvivor({0, 6});
    Frames(4);
    PlayerCharacter& near = SpawnSurvivor({0, 3});
    Frames(4);
    EXPECT_EQ(Sensor(e).chasingPlayer(), &far);
    (void)near;
}

// Follows one search from the sound that began it until patrol resumes, checking the point after
// each frame, since the search keeps moving it.
TEST_F(MonsterWorld, TheSearchEndsAfterItsTimeAndItsPointsStayOnItsFloorNearTheSound) {
    // Replaces the fixture's seed before anything is spawned, so the wander steps follow one fixed
    // sequence.
    Random::InitState(3);
    AddWorld({0, 1});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    e.Hear(MakeSound({2, 2}, 6.0f, 0));
    Frame();
    ASSERT_EQ(StateName(e), SearchState::NAME);
    int frames = 0;
    while (StateName(e) == SearchState::NAME && frames < 2000) {
        Frame();
        ++frames;
        if (e.searchPoint) {
            EXPECT_EQ(e.searchPoint->floor, 0);
            // MAX_WANDER limits the distance from the sound over the whole search, however many
            // steps are added up; the extra 0.5 leaves room for snapping to the grid.
            EXPECT_LE((e.searchPoint->position - Vec2(2, 2)).SqrLength(),
                      (SearchState::MAX_WANDER + 0.5f) * (SearchState::MAX_WANDER + 0.5f));
        }
    }
    EXPECT_EQ(StateName(e), PatrolState::NAME);
    EXPECT_NEAR(frames * DT, e.Data().searchTime, 2.5f * DT);
}

// The floor numbers have gaps, so a draw from the range 0 to 5 would soon give 1, 3 or 4.
TEST_F(MonsterWorld, PatrolDrawsOnlyRealFloorsItCanReach) {
    Random::InitState(11);
    AddWorld({0, 2, 5});
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    PatrolState& patrol = *Mind(e).patrolState();
    std::vector<int> drawn;
    // No frames run between draws, so all 200 are made from floor 0 with the monster in the same
    // place.
    for (int i = 0; i < 200; ++i)
        drawn.push_back(patrol.DrawFloor());
    for (int f : drawn)
        EXPECT_TRUE(f == 0 || f == 2 || f == 5) << f;
    // Floor 5 is two staircases away, so finding it shows that the draw reaches past the
    // neighbouring floor.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 5), drawn.end());
}

}  // namespace
}  // namespace hf::ai::test

namespace hf::ai::test {
namespace {

// The game's door, counting the blows it takes (the monster only calls the interface).
class BashableDoor : public props::Door {
public:
    // Adds up the damage, not the calls, so it equals the number of blows only while each deals 1.
    int blows = 0;
    void ApplyDamage(int amt) override {
        blows += amt;
        // Passes the blow on, so the door still loses its strength and breaks as it does in the
        // game.
        props::Door::ApplyDamage(amt);
    }
};

// Follows a door from becoming the target through its breaking to being dropped. Damage and attack
// starts are counted separately, so a swing that hit twice or missed would make them disagree.
TEST_F(MonsterWorld, ALockedDoorBetweenMonsterAndSurvivorIsBatteredUntilBrokenThenGivenUp) {
    world::WorldManager& wm = AddWorld({0});
    // A wall with a doorway, the door in it, the survivor behind.
    AddWall({-3.5f, 1.2f}, {6, 0.3f});
    // The two walls end at x = -0.5 and x = 0.5, and the door, one unit wide, fills the gap
    // exactly.
    AddWall({3.5f, 1.2f}, {6, 0.3f});
    GameObject& dgo = GameObject::Create("Door");
    dgo.SetLayer(world::WorldLayers::DOOR);
    dgo.transform().SetPosition({0, 1.2f, 0});
    dgo.AddComponent<BoxCollider2D>().SetSize({1, 0.3f});
    auto& door = dgo.AddComponent<BashableDoor>();
    door.SetID(77);
    door.isLocked = true;
    door.hp = 3;
    wm.allProps.emplace_back(door);
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    // Without this it could walk round the ends of the walls, as the floor is wider than they are.
    Pin(e);
    int attacks = 0;
    Subscription sub = e.onAttackStart.Subscribe([&] { ++attacks; });
    PlayerCharacter& p = SpawnSurvivor({0, 3});
    ASSERT_TRUE(RunUntil([&] { return Sensor(e).targetComponent() == &door; }, 20))
        << "the locked door within reach becomes the target";
    EXPECT_EQ(Sensor(e).chasingPlayer(), nullptr) << "the door hides the survivor";
    ASSERT_TRUE(RunUntil([&] { return door.IsDead(); }, 400));
    EXPECT_EQ(door.blows, 3) << "one blow per swing, until it breaks";
    EXPECT_EQ(attacks, 3);
    // Broken: no longer a target; the swing ends in a search where it stands.
    ASSERT_TRUE(RunUntil([&] { return !e.isAttacking(); }, 40));
    // One more frame lets the sensor and the state machine act on the end of the swing before they
    // are checked.
    Frame();
    EXPECT_EQ(Sensor(e).targetComponent(), nullptr);
    EXPECT_NE(StateName(e), AttackState::NAME);
    (void)p;
}

// The sensor is asked directly with no frame in between, so each answer must come from the door as
// it is at that moment and not from a result kept from the last tick.
TEST_F(MonsterWorld, ADoorTargetIsGivenUpOnceUnlockedOrOutOfReach) {
    world::WorldManager& wm = AddWorld({0});
    GameObject& dgo = GameObject::Create("Door");
    dgo.SetLayer(world::WorldLayers::DOOR);
    dgo.transform().SetPosition({0, 1.0f, 0});
    dgo.AddComponent<BoxCollider2D>().SetSize({1, 0.3f});
    auto& door = dgo.AddComponent<BashableDoor>();
    door.SetID(78);
    door.isLocked = true;
    wm.allProps.emplace_back(door);
    Scan();
    Enemy& e = SpawnMonster({0, 0});
    Pin(e);
    Frames(3);
    Sensor(e).SetTargetable(&door);
    EXPECT_TRUE(Sensor(e).IsValidTarget());
    door.isLocked = false;
    EXPECT_FALSE(Sensor(e).IsValidTarget()) << "unlocked: it opens it instead";
    // Locked again, so that distance is the only thing left to make the next check fail.
    door.isLocked = true;
    dgo.transform().SetPosition({0, 9, 0});
    EXPECT_FALSE(Sensor(e).IsValidTarget()) << "out of reach";
    EXPECT_FALSE(Sensor(e).CanAttack()) << "never swung at from afar";
}

}  // namespace
}  // namespace hf::ai::test

namespace hf::ai::test {
namespace {

// Needs no floors or grid, so it uses a bare application. It guards against a template that is
// listed in the catalogue but lacks a part the monster code relies on.
TEST(MonsterTemplates, EveryCatalogueEnemyTemplateBuildsADrawnMonster) {
    Application app;
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterPathfindingComponents();
    RegisterAnimComponents();
    player::PlayerCharacter::RegisterComponents();
    RegisterAiComponents();
    TemplateLibrary lib;
    // Load errors are passed over here, but an enemy template that failed to load is still caught
    // by the Contains check below.
    for (const std::string& err : world::LoadWorldTemplates(lib))
        (void)err;  // other modules' templates may not load here
    const mapdata::PropsList& props = mapdata::PropsList::Default();
    // With an empty list the loop would not run and the test would pass without checking anything.
    ASSERT_FALSE(props.enemyTemplateList.empty());
    for (const std::string& name : props.enemyTemplateList) {
        // Adds the template's name to a failure message, which would otherwise not tell which one
        // was at fault.
        SCOPED_TRACE(name);
        ASSERT_TRUE(lib.Contains(name));
        GameObject& go = lib.Instantiate(name);
        EXPECT_NE(go.GetComponent<Enemy>(), nullptr);
        EXPECT_NE(go.GetComponentInChildren<EnemySensor>(true), nullptr);
        EXPECT_NE(go.GetComponentInChildren<EnemyHitbox>(true), nullptr);
        EXPECT_FALSE(go.GetComponentsInChildren<SpriteRenderer>(false).empty());
        Animator* anim = go.GetComponentInChildren<Animator>(true);
        ASSERT_NE(anim, nullptr);
        EXPECT_TRUE(anim->HasController()) << "idle, walk and attack clips";
        Destroy(go);
    }
    // Runs a frame so that the destroyed monsters are dealt with while the application still
    // exists.
    app.RunFrame();
}

}  // namespace
}  // namespace hf::ai::test
