/*
 * Checks how an event and its subscriptions share the life of a handler. Subscribe returns an
 * object that keeps the handler registered until it is reset, overwritten or destroyed, and Invoke
 * calls the handlers in the order they were added. The harder cases change subscriptions, or
 * destroy the event, from inside a running handler. The final test ties a subscription to a
 * component's lifetime.
 */
#include "engine/core/Event.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace hf {
namespace {

TEST(Event, HandlersRunInOrderWhileTheirSubscriptionLives) {
    Event<int> e;
    std::vector<int> seen;
    {
        Subscription a = e.Subscribe([&](int v) { seen.push_back(v); });
        Subscription b = e.Subscribe([&](int v) { seen.push_back(v * 10); });
        e.Invoke(1);
        EXPECT_EQ(e.HandlerCount(), 2u);
    }
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 10}));
    EXPECT_EQ(e.HandlerCount(), 0u);
}

TEST(Event, MovedSubscriptionKeepsTheHandlerAndResetRemovesIt) {
    Event<> e;
    int calls = 0;
    Subscription outer;
    {
        Subscription inner = e.Subscribe([&] { ++calls; });
        outer = std::move(inner);
        // The moved-from object no longer owns the handler, so its destruction at the end of the
        // block removes nothing.
        EXPECT_FALSE(inner.IsActive());
    }
    e.Invoke();
    EXPECT_EQ(calls, 1);
    outer.Reset();
    e.Invoke();
    EXPECT_EQ(calls, 1);
    // Move-assigning over a live subscription releases the old handler.
    Subscription s1 = e.Subscribe([&] { calls += 100; });
    // The first handler is gone before the Invoke, so the count grows by 1000 and not by 1100.
    s1 = e.Subscribe([&] { calls += 1000; });
    e.Invoke();
    EXPECT_EQ(calls, 1001);
}

TEST(Event, SubscriptionOutlivingTheEventIsHarmless) {
    Subscription s;
    {
        Event<int> e;
        s = e.Subscribe([](int) {});
        EXPECT_TRUE(s.IsActive());
    }
    // The subscription notices that its event has died, which is what lets Reset do nothing.
    EXPECT_FALSE(s.IsActive());
    s.Reset();  // must not touch the dead event
}

TEST(Event, ChangesDuringInvokeAreSafe) {
    Event<> e;
    std::vector<std::string> calls;
    // Declared ahead of the handlers because the first one captures them by reference and changes
    // them while it runs.
    Subscription first, second, added;
    first = e.Subscribe([&] {
        calls.push_back("first");
        second.Reset();  // removes a handler not yet called
        added = e.Subscribe([&] { calls.push_back("added"); });
    });
    second = e.Subscribe([&] { calls.push_back("second"); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}))
        << "a removed handler is skipped; an added one waits for the next Invoke";
    calls.clear();
    // Without this the first handler would run again and replace the added subscription.
    first.Reset();
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(Event, HandlerMayUnsubscribeItselfAndDestroyTheEvent) {
    // The event is on the heap so that the handler can destroy it in the middle of the call.
    auto e = std::make_unique<Event<int>>();
    Subscription self;
    int after = 0;
    self = e->Subscribe([&](int) {
        self.Reset();  // the running handler's own state must survive this
        e.reset();     // and the event's
    });
    Subscription later = e->Subscribe([&](int) { ++after; });
    e->Invoke(5);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(after, 1) << "handlers in the snapshot still run after the event died";
}

TEST(Event, NestedInvokeRunsEveryHandlerAgain) {
    Event<int> e;
    std::vector<int> seen;
    auto s = e.Subscribe([&](int depth) {
        seen.push_back(depth);
        // The depth check stops the recursion after one nested call.
        if (depth == 0)
            e.Invoke(1);
    });
    e.Invoke(0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

// A component holding subscriptions stops receiving once it is destroyed.
struct Listener : Component {
    Event<int>* source = nullptr;
    int* received = nullptr;
    SubscriptionSet subs;
    void Awake() override {
        // The handler uses this, so the subscription is stored in the component and ends with it.
        subs += source->Subscribe([this](int v) { *received += v; });
    }
};

using EventOwner = test::AppFixture;

TEST_F(EventOwner, SubscriptionsGoAwayWithTheirOwner) {
    Event<int> bus;
    int received = 0;
    // Awake already needs both pointers when the component is added, so the constructor sets them
    // instead of the test doing so afterwards.
    struct Builder : Listener {
        Builder(Event<int>* s, int* r) {
            source = s;
            received = r;
        }
    };
    GameObject& go = GameObject::Create("L");
    go.AddComponent<Builder>(&bus, &received);
    bus.Invoke(1);
    Destroy(go);
    bus.Invoke(2);  // still alive until the end of the frame
    app.RunFrame(0.01f);
    bus.Invoke(4);
    // The calls with 1 and 2 arrive; the 4 comes after the frame that destroyed the object.
    EXPECT_EQ(received, 3);
    EXPECT_EQ(bus.HandlerCount(), 0u);
}

}  // namespace
}  // namespace hf
