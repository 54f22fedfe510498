/*
 * Runs a follower and its seeker through real application frames on a scanned grid and checks both
 * the state they report and where the agent ends up. Each test sets a destination, which marks a
 * search as pending, and needs at least one frame before there is a path or a failure to look at.
 * The fixture fixes the frame time and speed, so frame counts below translate directly into
 * distance walked.
 */
#include "engine/pathfinding/PathFollower.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/pathfinding/GridTestUtil.h"
#include "engine/pathfinding/PathSeeker.h"
#include "engine/pathfinding/PathfindingComponents.h"
#include "engine/pathfinding/PathfindingSystem.h"

namespace hf {
namespace {

// A 10 x 6 unit floor of 0.5-unit nodes with a wall at x = 4.7..5.3 up to y = 4.5, and an
// agent with a seeker and a follower at (1, 1).
struct Agent : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the application exists before the
    // object is created, and world outlives paths, which is given its address.
    Application app{
        ApplicationOptions{.headless = true, .fixedFrameTime = 0.1f, .fixedDeltaTime = 0.1f}};
    test::BoxWorld world;
    PathfindingSystem paths;
    GameObject& go = GameObject::Create("Enemy");
    PathSeeker& seeker = go.AddComponent<PathSeeker>();
    PathFollower& follower = go.AddComponent<PathFollower>();

    Agent() {
        world.Add(Rect{4.7f, -1.0f, 0.6f, 5.5f});
        paths.SetCollisionTester(&world);
        GridGraph& g = paths.AddGridGraph();
        // 20 x 12 nodes of 0.5 centred on (5, 3) span (0, 0) to (10, 6), with node centres at
        // 0.25, 0.75 and so on.
        g.center = {5, 3, 0};
        g.SetDimensions(20, 12, 0.5f);
        g.collision.diameter = 0.5f;
        // Has to follow the box, the tester and the grid settings, since the scan turns them into
        // walkable and blocked nodes.
        paths.Scan();
        go.transform().SetPosition(Vec3{1, 1, 0});
        // At 0.1 s a frame this is 0.2 units per frame.
        follower.speed = 2.0f;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            app.RunFrame(0.1f);
    }
    Vec2 Position() const { return go.transform().position().XY(); }
};

TEST_F(Agent, WalksAroundTheWallToTheEndReportingTheDistanceLeft) {
    EXPECT_TRUE(follower.reachedEndOfPath()) << "nothing to follow yet";
    follower.repathRate = 100.0f;  // one search: the distance then shrinks by exactly the steps
    follower.SetDestination({9, 1, 0});
    EXPECT_TRUE(follower.pathPending());
    EXPECT_FALSE(follower.reachedEndOfPath());
    Frames(1);
    ASSERT_TRUE(follower.hasPath());
    const float first = follower.remainingDistance();
    EXPECT_GT(first, 8.0f + 3.0f) << "the way goes round the wall's top end at y = 4.5";
    GridGraph& g = paths.Graph(0);
    float last = first;
    int frames = 0;
    // The cap, worth 40 units of walking, makes an agent that never arrives fail the check after
    // the loop instead of hanging the run.
    while (!follower.reachedEndOfPath() && frames < 200) {
        Frames(1);
        ++frames;
        float now = follower.remainingDistance();
        // Each frame covers speed × frame time of the way, except the last one.
        if (!follower.reachedEndOfPath()) {
            EXPECT_NEAR(last - now, 0.2f, 0.02f) << "frame " << frames;
        }
        last = now;
        // The check needs the closest node even if it is blocked; a search limited to walkable
        // nodes would hide a step into the wall.
        GridGraph::Nearest n = g.GetNearest(go.transform().position(), false);
        EXPECT_TRUE(g.IsWalkable(n.x, n.z))
            << "walked onto a blocked node at " << Position().x << "," << Position().y;
    }
    EXPECT_TRUE(follower.reachedEndOfPath());
    EXPECT_NEAR(frames * 0.2f, first, 0.4f);
    EXPECT_LE(follower.remainingDistance(), follower.endReachedDistance);
    Frames(1);  // it still walks the last bit
    EXPECT_NEAR(Position().x, 9.0f, 1e-3f);
    EXPECT_NEAR(Position().y, 1.0f, 1e-3f);
    EXPECT_NEAR(follower.remainingDistance(), 0.0f, 1e-3f);
    // Coming down the far side the agent faces down: its up axis points along -y.
    float facing = std::fmod(std::fmod(go.transform().rotation(), 360.0f) + 360.0f, 360.0f);
    // The tolerance admits a diagonal descent, 45 degrees off straight down, with one degree to
    // spare.
    EXPECT_NEAR(facing, 180.0f, 46.0f);
}

TEST_F(Agent, StoppedOrUnableToMoveItStaysButKeepsItsPath) {
    follower.SetDestination({3, 1, 0});
    Frames(2);
    const Vec2 at = Position();
    const float left = follower.remainingDistance();
    ASSERT_GT(left, 1.0f);
    // Tries each switch alone: mode 0 stops the follower with canMove on, mode 1 turns canMove off
    // with isStopped cleared.
    for (int mode = 0; mode < 2; ++mode) {
        follower.isStopped = mode == 0;
        follower.canMove = mode != 1;
        Frames(5);
        EXPECT_EQ(Position(), at);
        EXPECT_FLOAT_EQ(follower.remainingDistance(), left);
        EXPECT_FALSE(follower.reachedEndOfPath());
        EXPECT_TRUE(follower.hasPath());
    }
    follower.isStopped = false;
    follower.canMove = true;
    // Ten frames cover 2 units, the whole way from the start, so they suffice for what is left.
    Frames(10);
    EXPECT_TRUE(follower.reachedEndOfPath());
    EXPECT_NEAR(Position().x, 3.0f, 1e-3f);
}

TEST_F(Agent, TeleportClearsThePathAndTheNewPlaceCanBeTheDestination) {
    follower.SetDestination({9, 1, 0});
    Frames(3);
    ASSERT_TRUE(follower.hasPath());
    follower.Teleport({2, 5, 0});
    EXPECT_EQ(Position(), (Vec2{2, 5}));
    EXPECT_FALSE(follower.hasPath());
    follower.SetDestination({2, 5, 0});
    Frames(1);
    EXPECT_TRUE(follower.reachedEndOfPath());
    EXPECT_EQ(Position(), (Vec2{2, 5})) << "it does not walk back to the old way";

    // Keeping the path, the agent resumes the old way from the new place.
    follower.SetDestination({9, 5, 0});
    Frames(1);
    follower.Teleport({3, 5, 0}, /*clearPath=*/false);
    EXPECT_TRUE(follower.hasPath());
    // From x = 3 to 9 is 6 units or 30 frames; the other ten allow for rejoining the way.
    Frames(40);
    EXPECT_NEAR(Position().x, 9.0f, 1e-3f);
}

TEST_F(Agent, NoWayMeansNoMovementAndNoEndlessWait) {
    // Wall the right half off completely.
    world.Add(Rect{4.7f, 4.0f, 0.6f, 5.0f});
    // BoxWorld notifies nobody of a new box, so the nodes stay as they were until the next scan.
    paths.Scan();
    follower.SetDestination({9, 1, 0});
    Frames(3);
    EXPECT_TRUE(follower.lastSearchFailed());
    EXPECT_FALSE(follower.hasPath());
    // A failed search also counts as the end, so code waiting for arrival does not hang;
    // lastSearchFailed() tells the two apart.
    EXPECT_TRUE(follower.reachedEndOfPath());
    EXPECT_EQ(Position(), (Vec2{1, 1}));
    EXPECT_EQ(follower.remainingDistance(), 0.0f);
    EXPECT_EQ(seeker.lastPath().status, Path::Status::Unreachable);
}

TEST_F(Agent, ReflectionTableSetsTheFields) {
    RegisterPathfindingComponents();
    const ComponentType* type = TypeRegistry::Instance().Find("PathFollower");
    // Lower case on purpose: the lookup must find the type whatever the case of the name.
    const ComponentType* seekerType = TypeRegistry::Instance().Find("pathseeker");
    ASSERT_TRUE(type && seekerType);
    type->FindField("speed")->set(follower, 4.5f);
    // A plain integer has to convert to the enum here, and to the unsigned mask below.
    type->FindField("forward")->set(follower, 1);
    seekerType->FindField("graphMask")->set(seeker, 4);
    EXPECT_EQ(follower.speed, 4.5f);
    EXPECT_EQ(follower.forward, PathFollower::Forward::Right);
    EXPECT_EQ(seeker.graphMask, 4u);
}

TEST_F(Agent, SeekerGraphMaskChoosesTheFloor) {
    // A second floor graph far away; the agent only searches the graph its mask names.
    GridGraph& upstairs = paths.AddGridGraph();
    // This floor spans x = 100 to 110, hence the bound of 100 on the first path point.
    upstairs.center = {105, 3, 0};
    upstairs.SetDimensions(20, 12, 0.5f);
    upstairs.Scan(&world);
    // Bit i selects graph i, in the order the graphs were added; the fixture's floor is graph 0.
    seeker.graphMask = 1u << 1;
    follower.SetDestination({101, 1, 0});
    Frames(1);
    EXPECT_EQ(seeker.lastPath().graphIndex, 1);
    // Starting far from that floor, the path begins at its nearest node.
    ASSERT_TRUE(seeker.lastPath().Found());
    EXPECT_GE(seeker.lastPath().vectorPath.front().x, 100.0f);
    seeker.graphMask = 1u << 0;
    follower.SetDestination({3, 1, 0});
    Frames(1);
    EXPECT_EQ(seeker.lastPath().graphIndex, 0);
}

TEST_F(Agent, RepathsWhenTheDestinationMoves) {
    follower.SetDestination({3, 1, 0});
    Frames(1);
    follower.SetDestination({1, 3, 0});
    EXPECT_TRUE(follower.pathPending());
    Frames(2);
    EXPECT_FALSE(follower.pathPending());
    ASSERT_TRUE(seeker.lastPath().Found());
    // (1, 3) lies between node centres, so equality shows that the path ends at the exact
    // destination and not at the nearest node.
    EXPECT_EQ(seeker.lastPath().vectorPath.back(), (Vec3{1, 3, 0}));
    Frames(20);
    EXPECT_NEAR(Position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(Position().y, 3.0f, 1e-3f);
}

}  // namespace
}  // namespace hf
