// Remote calls from their one declaration: encoding, the exact argument check and the sender's
// right, on a view that runs its calls in place.

#include "game/network/RemoteCall.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace hf::network {
namespace {

// Each row gives the name used in C++, the method name on the wire, who may send it, who receives
// it and whether it is buffered, then the argument types. _Start has no types and so carries no
// arguments. The same row drives both Send and Bind, so changing a type here changes what is
// written and what is accepted together.
#define HF_TEST_CALLS(X)                             \
    X(Move, "_Move", OwnerOnly, All, int, Vec2)      \
    X(Say, "_Say", Anyone, AllBuffered, std::string) \
    X(Start, "_Start", MasterOnly, All)              \
    X(Heal, "_Heal", OwnerOrMaster, All, int)        \
    X(Hit, "_Hit", Attacker, All, int, bool)         \
    X(Sound, "_Sound", OwnerOnly, All, std::string, Vec3, bool, float)

namespace calls {
// Each row becomes a name in this namespace, which the tests hand to Send and Bind as a template
// argument.
HF_TEST_CALLS(HF_DECLARE_REMOTE_CALL)
}

// A view owned by actor 1 in a room whose master is actor 2; calls are kept, then delivered
// with the sender a test names, as the server stamps it.
struct FakeView {
    std::int32_t owner = 1;
    std::int32_t master = 2;
    // Keyed by wire name and filled while SetUp binds the calls. Binding a name twice would
    // replace the first handler.
    std::map<std::string, std::function<void(const net::RpcCall&)>> handlers;
    std::vector<net::RpcCall> sent;
    // Runs parallel to sent: entry i tells whether call i asked to be buffered.
    std::vector<bool> buffered;

    bool RPC(const std::string& method, const net::ValueList& args, bool buffer) {
        // The sender is left at 0 here because Deliver builds a fresh call with the actor the test
        // names. Nothing runs at this point, so a test can look at the encoded values first.
        sent.push_back({0, 7, method, args});
        buffered.push_back(buffer);
        return true;
    }
    void RegisterRpc(const std::string& method, std::function<void(const net::RpcCall&)> h) {
        handlers[method] = std::move(h);
    }
    bool IsMasterActor(std::int32_t a) const { return a == master; }
    bool IsOwnerActor(std::int32_t a) const { return a == owner; }
    void Deliver(std::int32_t sender, const std::string& method, net::ValueList args) {
        // A name that was never bound makes at() throw, so a misspelled method fails the test
        // instead of passing for a call that was refused.
        handlers.at(method)(net::RpcCall{sender, 7, method, std::move(args)});
    }
};

class Target : public Component {
public:
    // Where the handlers write what ran (outlives the target).
    std::vector<std::string>* log = nullptr;
    // Differs from the view's owner (1) and master (2), so a call that runs for actor 3 can only
    // owe it to this right.
    std::int32_t attacker = 3;
    // The view knows nothing of attackers, so the Attacker right has to be asked of the target.
    bool SenderIsAttacker(std::int32_t a) const { return a == attacker; }
    void Move(int x, Vec2 v) { log->push_back(fmt::format("move {} {},{}", x, v.x, v.y)); }
    void Say(const std::string& s) { log->push_back("say " + s); }
    // The name need not match the call's: the member pointer given to Bind makes the link.
    void StartCall() { log->push_back("start"); }
    void Heal(int x) { log->push_back(fmt::format("heal {}", x)); }
    // The leading sender is not one of the declared arguments, which are only int and bool. It is
    // filled from the delivered call.
    void Hit(std::int32_t sender, int x, bool b) {
        log->push_back(fmt::format("hit {} {} from {}", x, b, sender));
    }
    void Sound(const std::string& n, Vec3 p, bool a, float f) {
        log->push_back(fmt::format("sound {} {},{},{} {} {}", n, p.x, p.y, p.z, a, f));
    }
};

class RemoteCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game object owns the component. This raw pointer dangles once the object has been
        // destroyed and flushed.
        target = &GameObject::Create("target").AddComponent<Target>();
        target->log = &ran;
        Bind<calls::Move>(view, *target, &Target::Move);
        Bind<calls::Say>(view, *target, &Target::Say);
        Bind<calls::Start>(view, *target, &Target::StartCall);
        Bind<calls::Heal>(view, *target, &Target::Heal);
        Bind<calls::Hit>(view, *target, &Target::Hit);
        Bind<calls::Sound>(view, *target, &Target::Sound);
    }
    Application app;
    FakeView view;
    Target* target = nullptr;
    std::vector<std::string> ran;
};

TEST_F(RemoteCallTest, TheSenderWritesTheDeclaredTypesAndTheHandlerReadsThem) {
    Send<calls::Move>(view, 4, Vec2{1.5f, -2});
    Send<calls::Say>(view, std::string("hi"));
    Send<calls::Sound>(view, "impact", Vec3{1, 2, 3}, true, 0.5f);
    ASSERT_EQ(view.sent.size(), 3u);
    EXPECT_EQ(view.buffered, (std::vector<bool>{false, true, false})) << "only _Say is buffered";
    EXPECT_EQ(view.sent[0].method, "_Move");
    // std::get throws when the value holds another type, so this checks the encoded type as well
    // as the number.
    EXPECT_EQ(std::get<std::int32_t>(view.sent[0].args.at(0)), 4);
    EXPECT_FLOAT_EQ(std::get<protocol::Vec2>(view.sent[0].args.at(1)).x, 1.5f);
    // Actor 1 is the owner, who has the right to all three calls, so only the decoding is under
    // test.
    for (const net::RpcCall& c : view.sent)
        view.Deliver(1, c.method, c.args);
    EXPECT_EQ(ran,
              (std::vector<std::string>{"move 4 1.5,-2", "say hi", "sound impact 1,2,3 true 0.5"}));
}

TEST_F(RemoteCallTest, ArgumentsOtherThanTheDeclaredOnesAreDropped) {
    // All of these come from the owner, who may send _Move, so the arguments are the only ground
    // for dropping them.
    const std::vector<net::ValueList> bad = {
        {},                        // none
        {4},                       // one missing
        {4, protocol::Vec2{}, 5},  // one too many
        {4.0f, protocol::Vec2{}},  // float for int
        {4, protocol::Vec3{}},     // Vec3 for Vec2
        {std::string("4"), protocol::Vec2{}},
        {net::Value{}, protocol::Vec2{}},  // null
    };
    for (const net::ValueList& args : bad)
        view.Deliver(1, "_Move", args);
    EXPECT_TRUE(ran.empty());
    // The well-formed call must still run; otherwise a broken binding would also leave the log
    // empty.
    view.Deliver(1, "_Move", {4, protocol::Vec2{}});
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(RemoteCallTest, EachCallRunsOnlyForASenderWithItsRight) {
    // Owner 1, master 2, attacker 3, anybody else 4.
    struct Case {
        const char* method;
        net::ValueList args;
        // Indexed by sender - 1: for _Heal, entries 0 and 1 are true because the owner (1) and the
        // master (2) may heal.
        std::vector<bool> runsFor;  // senders 1, 2, 3, 4
    } cases[] = {
        {"_Say", {std::string("x")}, {true, true, true, true}},
        {"_Start", {}, {false, true, false, false}},
        {"_Move", {1, protocol::Vec2{}}, {true, false, false, false}},
        {"_Heal", {1}, {true, true, false, false}},
        {"_Hit", {1, true}, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        for (std::int32_t sender = 1; sender <= 4; ++sender) {
            // Cleared for each sender, so a line logged for the one before cannot count as a run
            // for this one.
            ran.clear();
            view.Deliver(sender, c.method, c.args);
            EXPECT_EQ(!ran.empty(), c.runsFor[static_cast<std::size_t>(sender - 1)])
                << c.method << " from " << sender;
        }
    }
    ran.clear();
    view.Deliver(3, "_Hit", {9, false});
    EXPECT_EQ(ran, std::vector<std::string>{"hit 9 false from 3"})
        << "the handler learns who struck";
}

TEST_F(RemoteCallTest, NothingRunsOnADestroyedTarget) {
    // Destroy only marks the object; FlushDestroyed frees it. The handler stays registered in the
    // view, so it has to notice by itself that its target is gone. _Say is open to anyone, which
    // rules out a missing right as the reason for silence.
    Destroy(target->gameObject());
    app.FlushDestroyed();
    view.Deliver(1, "_Say", {std::string("late")});  // must not touch the freed target
    EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace hf::network
