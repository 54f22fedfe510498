/*
 * Checks when component hooks run, when destroyed objects really go, and what lookups and weak
 * handles return. The fixture supplies the application app and a shared log; AddRecorder attaches
 * a component that appends entries such as "a.Awake" to it, so a test acts, runs frames and
 * compares the log as an exact sequence. Adding a component to an active object already writes
 * Awake and OnEnable, which is why several tests clear the log before the part they measure.
 * Destroy only queues its target, and handles stay set until a frame has ended.
 */
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"

#include "TestSupport.h"

namespace hf {
namespace {

using test::AddRecorder;
using test::AppFixture;
using test::Recorder;
using Strings = std::vector<std::string>;

using Lifecycle = AppFixture;

TEST_F(Lifecycle, HooksRunInTheCommonOrderOverFramesAndDestruction) {
    app.time.fixedDeltaTime = 0.05f;  // two fixed steps per 0.1 s frame
    GameObject& go = GameObject::Create("A");
    AddRecorder(go, log, "a");
    EXPECT_EQ(log, (Strings{"a.Awake", "a.OnEnable"})) << "Awake and OnEnable run at creation";

    log.clear();
    app.RunFrame(0.1f);
    EXPECT_EQ(log,
              (Strings{"a.Start", "a.FixedUpdate", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));

    log.clear();
    Destroy(go);
    EXPECT_TRUE(log.empty()) << "destruction waits for the end of the frame";
    // The queued object still gets a complete frame of updates; OnDisable and OnDestroy follow
    // after LateUpdate. Start is absent because it ran in the first frame.
    app.RunFrame(0.1f);
    EXPECT_EQ(log, (Strings{"a.FixedUpdate", "a.FixedUpdate", "a.Update", "a.LateUpdate",
                            "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(Lifecycle, ObjectDestroyedDuringUpdateIsGoneAtTheEndOfTheFrame) {
    // Update dereferences the handle, so the null check is needed for frames after the target has
    // gone.
    struct Killer : Component {
        Ref<GameObject> victim;
        bool sawVictimAfterDestroy = false;
        void Update() override {
            if (!victim)
                return;
            Destroy(*victim);
            sawVictimAfterDestroy = static_cast<bool>(victim);  // still there this frame
        }
    };
    GameObject& victim = GameObject::Create("Victim");
    GameObject& child = GameObject::Create("Child", &victim.transform());
    Ref<GameObject> victimRef(victim), childRef(child);
    Ref<Component> childComp(child.AddComponent<Component>());
    auto& killer = GameObject::Create("Killer").AddComponent<Killer>();
    killer.victim = victim;

    app.RunFrame(0.1f);
    EXPECT_TRUE(killer.sawVictimAfterDestroy);
    EXPECT_FALSE(victimRef) << "a weak handle reads null once the frame has ended";
    EXPECT_FALSE(childRef) << "children go with their parent";
    EXPECT_FALSE(childComp);
    EXPECT_EQ(app.AllObjects().size(), 1u);
    EXPECT_EQ(app.scenes().GetActiveScene().rootCount(), 1u);
}

TEST_F(Lifecycle, InactiveObjectAwakensOnlyWhenActivated) {
    GameObject& parent = GameObject::Create("P");
    // The parent is switched off before the child and its recorder exist, so adding the recorder
    // cannot awaken it. Later, the log would already hold Awake and OnEnable.
    parent.SetActive(false);
    GameObject& child = GameObject::Create("C", &parent.transform());
    AddRecorder(child, log, "c");
    app.RunFrame(0.1f);
    EXPECT_TRUE(log.empty()) << "no hook runs under an inactive parent";
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());

    parent.SetActive(true);
    EXPECT_EQ(log, (Strings{"c.Awake", "c.OnEnable"}));
    log.clear();
    parent.SetActive(false);
    parent.SetActive(true);
    EXPECT_EQ(log, (Strings{"c.OnDisable", "c.OnEnable"})) << "Awake runs once";
    log.clear();
    // Start was still pending because the earlier frame ran while the object was inactive. The
    // expected list also relies on no fixed step falling due in this frame.
    app.RunFrame(0.1f);
    EXPECT_EQ(log, (Strings{"c.Start", "c.Update", "c.LateUpdate"}));
}

TEST_F(Lifecycle, DisabledComponentGetsNoUpdatesAndStartsWhenFirstEnabled) {
    GameObject& go = GameObject::Create("A");
    Recorder& r = AddRecorder(go, log, "a");
    // The recorder is enabled when added, so Awake and OnEnable are already in the log; the clear
    // below drops them. Start has not run yet and is held back until the component is enabled.
    r.SetEnabled(false);
    log.clear();
    app.RunFrame(0.01f);  // below one fixed step
    EXPECT_TRUE(log.empty());
    r.SetEnabled(true);
    app.RunFrame(0.01f);
    EXPECT_EQ(log, (Strings{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
    EXPECT_TRUE(r.IsActiveAndEnabled());
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsAndUpdatesFromTheNextFrame) {
    struct Spawner : Component {
        Strings* log = nullptr;
        bool done = false;
        void Update() override {
            if (done)
                return;
            done = true;
            AddRecorder(GameObject::Create("New"), *log, "n");
        }
    };
    GameObject::Create("S").AddComponent<Spawner>().log = &log;
    // Creation inside Update runs Awake and OnEnable at once, but the new component joins the
    // update hooks only in the next frame, after its Start.
    app.RunFrame(0.01f);
    EXPECT_EQ(log, (Strings{"n.Awake", "n.OnEnable"})) << "no LateUpdate before Start";
    log.clear();
    app.RunFrame(0.01f);
    EXPECT_EQ(log, (Strings{"n.Start", "n.Update", "n.LateUpdate"}));
}

TEST_F(Lifecycle, DestroyedComponentLeavesItsObjectAlive) {
    GameObject& go = GameObject::Create("A");
    Recorder& r = AddRecorder(go, log, "a");
    Ref<Recorder> ref(r);
    app.RunFrame(0.01f);
    log.clear();
    // The component is only queued, so it still updates in the coming frame. The second call must
    // not queue it twice: the log below holds a single OnDestroy.
    Destroy(r);
    Destroy(r);  // twice is harmless
    app.RunFrame(0.01f);
    EXPECT_EQ(log, (Strings{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(go.GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(app.AllObjects().size(), 1u);
}

TEST_F(Lifecycle, OnDestroyCanDestroyMoreInTheSameFrame) {
    struct Chain : Component {
        Ref<GameObject> next;
        void OnDestroy() override { Destroy(next.Get()); }
    };
    GameObject& a = GameObject::Create("A");
    GameObject& b = GameObject::Create("B");
    a.AddComponent<Chain>().next = b;
    Ref<GameObject> rb(b);
    Destroy(a);
    // One frame has to remove both: a was queued from outside, b only by the OnDestroy of a. Work
    // added while destruction is under way must be picked up before the frame ends.
    app.RunFrame(0.01f);
    EXPECT_FALSE(rb);
    EXPECT_TRUE(app.AllObjects().empty());
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
    Ref<GameObject> go(GameObject::Create("Sound"));
    Ref<Component> comp(GameObject::Create("Holder").AddComponent<Component>());
    // With frames of 0.1 s the 0.25 s delay ends between the second and third frame and the 0.5 s
    // delay at the fifth. Frames at time scale 0 add nothing, so the object goes after 3 + 2
    // counted frames.
    Destroy(*go, 0.5f);
    Destroy(*comp, 0.25f);
    Frames(2);  // 0.2 s
    EXPECT_TRUE(go);
    EXPECT_TRUE(comp);
    Frames(1);  // 0.3 s
    EXPECT_FALSE(comp);
    EXPECT_TRUE(go);
    app.time.timeScale = 0.0f;
    Frames(5);
    EXPECT_TRUE(go) << "paused time does not count";
    app.time.timeScale = 1.0f;
    Frames(2);  // 0.5 s
    EXPECT_FALSE(go);
}

TEST_F(Lifecycle, NeverAwakenedComponentGetsNoOnDestroy) {
    GameObject& go = GameObject::Create("A");
    // Inactive before the recorder is added, so Awake never runs, and without Awake neither
    // OnDisable nor OnDestroy may follow.
    go.SetActive(false);
    AddRecorder(go, log, "a");
    Destroy(go);
    app.RunFrame(0.01f);
    EXPECT_TRUE(log.empty());
}

TEST_F(Lifecycle, ApplicationShutdownRunsOnDisableAndOnDestroy) {
    {
        // Constructing an application makes it the current one, so Create below puts its object
        // into local rather than app. Leaving the block destroys local; the log is cleared before
        // that so only the shutdown hooks remain.
        Application local;
        AddRecorder(GameObject::Create("A"), log, "a");
        log.clear();
    }
    EXPECT_EQ(log, (Strings{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(Application::Current(), &app) << "the previous application is current again";
}

// --- lookups -------------------------------------------------------------------------------

struct IDamageable {
    virtual ~IDamageable() = default;
    virtual int Hp() const = 0;
};
struct Body : Component {};
// Reachable as a Component through Body and also through IDamageable, which has no tie to
// Component. A lookup by interface must return the IDamageable part of the object, hence the casts
// in the expectations.
struct Armour : Body, IDamageable {
    int Hp() const override { return 7; }
};
struct Other : Component {};

TEST_F(Lifecycle, LookupsFindDerivedTypesAndInterfaces) {
    GameObject& root = GameObject::Create("Root");
    GameObject& mid = GameObject::Create("Mid", &root.transform());
    GameObject& leaf = GameObject::Create("Leaf", &mid.transform());
    Body& body = root.AddComponent<Body>();
    Armour& armour = leaf.AddComponent<Armour>();
    Other& other = mid.AddComponent<Other>();

    // Twice each, so the cached answer is checked as well as the first.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(root.GetComponent<Body>(), &body);
        EXPECT_EQ(root.GetComponent<Armour>(), nullptr);
        EXPECT_EQ(leaf.GetComponent<Body>(), &armour) << "a derived type is found by its base";
        EXPECT_EQ(leaf.GetComponent<IDamageable>(), static_cast<IDamageable*>(&armour));
        EXPECT_EQ(leaf.GetComponent<IDamageable>()->Hp(), 7);
        EXPECT_EQ(root.GetComponentInChildren<IDamageable>(), static_cast<IDamageable*>(&armour));
        EXPECT_EQ(root.GetComponentsInChildren<Body>(), (std::vector<Body*>{&body, &armour}));
        EXPECT_EQ(leaf.GetComponentInParent<Other>(), &other);
        EXPECT_EQ(leaf.GetComponentInParent<Body>(), &armour) << "the object itself comes first";
        EXPECT_EQ(mid.GetComponentInParent<Body>(), &body);
        // Only body is counted, so the transform does not show up as a component.
        EXPECT_EQ(root.GetComponents<Component>().size(), 1u);
    }

    // Leaf becomes inactive with its parent, which hides its Armour from default searches; passing
    // true includes it again.
    mid.SetActive(false);
    EXPECT_EQ(root.GetComponentInChildren<Armour>(), nullptr) << "inactive objects are skipped";
    EXPECT_EQ(root.GetComponentInChildren<Armour>(true), &armour);
    EXPECT_EQ(root.GetComponentsInChildren<Body>().size(), 1u);
    EXPECT_EQ(root.GetComponentsInChildren<Body>(true).size(), 2u);
    EXPECT_EQ(leaf.GetComponentInParent<Body>(), &body) << "only the active root qualifies";
}

TEST_F(Lifecycle, FindChildAndApplicationFind) {
    GameObject& root = GameObject::Create("Root");
    GameObject& a = GameObject::Create("A", &root.transform());
    GameObject& b = GameObject::Create("B", &a.transform());
    b.SetTag("Enemy");
    EXPECT_EQ(root.FindChild("A"), &a);
    EXPECT_EQ(root.FindChild("B"), nullptr) << "direct children only";
    EXPECT_EQ(root.FindChild("A/B"), &b);
    EXPECT_EQ(root.FindChild("a"), nullptr) << "names match exactly";
    // A bare name is found at any depth, while a name with slashes is a path from a root object.
    EXPECT_EQ(app.Find("B"), &b);
    EXPECT_EQ(app.Find("Root/A/B"), &b);
    EXPECT_EQ(app.FindWithTag("Enemy"), &b);
    a.SetActive(false);
    EXPECT_EQ(app.Find("B"), nullptr);
    EXPECT_TRUE(app.FindGameObjectsWithTag("Enemy").empty());
}

TEST_F(Lifecycle, LayerOutsideRangeIsRejected) {
    GameObject& go = GameObject::Create("A");
    go.SetLayer(31);
    EXPECT_EQ(go.layer(), 31);
    EXPECT_THROW(go.SetLayer(32), std::out_of_range);
    EXPECT_THROW(go.SetLayer(-1), std::out_of_range);
    EXPECT_EQ(go.layer(), 31);
}

TEST_F(Lifecycle, StaleHandleNeverSeesALaterObjectInTheSameSlot) {
    Ref<GameObject> old(GameObject::Create("Old"));
    Destroy(old.Get());
    app.RunFrame(0.01f);
    ASSERT_FALSE(old);
    for (int i = 0; i < 4; ++i)
        GameObject::Create("New" + std::to_string(i));
    EXPECT_FALSE(old);
    // WasSet tells a handle whose object has gone from one that never had a target; both read
    // null.
    EXPECT_TRUE(old.WasSet());
    EXPECT_EQ(Ref<GameObject>().Get(), nullptr);
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndOthersStillRun) {
    struct Thrower : Component {
        // Throws during the Update phase; the recorder's Update and the LateUpdate phase must
        // still run.
        void Update() override { throw std::runtime_error("boom"); }
    };
    GameObject::Create("T").AddComponent<Thrower>();
    AddRecorder(GameObject::Create("R"), log, "r");
    log.clear();
    EXPECT_NO_THROW(app.RunFrame(0.01f));
    EXPECT_EQ(log, (Strings{"r.Start", "r.Update", "r.LateUpdate"}));
}

}  // namespace
}  // namespace hf
