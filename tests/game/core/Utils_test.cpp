/*
 * Checks the string trimming, map text hash, child lookup and random helpers of Utils. The tests
 * are independent of one another, and only the child lookup builds an Application with a small
 * object tree. The random tests draw from the generator behind Random, so exact draws are compared
 * only where the test seeds it first; the range test checks bounds alone.
 */
#include "game/core/Utils.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Random.h"

namespace hf::core {
namespace {

TEST(Utils, TrimNull) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  x ", "x"},
        {"\t\r\nmap\n", "map"},
        {"a b", "a b"},
        {"   ", ""},
        {"\xC2\xA0name\xE3\x80\x80", "name"},  // no-break space, ideographic space
        {"\xC3\xA9", "\xC3\xA9"},              // a letter is not white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Utils::TrimNull(std::string_view(c.in)), c.out);
    }
    // The cast picks the pointer form of the call. A null pointer and an empty optional both have
    // to come back as an empty string.
    EXPECT_EQ(Utils::TrimNull(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Utils::TrimNull(std::optional<std::string>{}), "");
    EXPECT_EQ(Utils::TrimNull(std::optional<std::string>{" y "}), "y");
}

TEST(Utils, MapHashEncodesNonAsciiAsQuestionMarks) {
    // MD5("?") and MD5("??"), upper case.
    const std::string one = "D1457B72C3FB323A2671125AEF3EAB5D";
    const std::string two = "EA03FCB8C47822BCE772CF6C07D0EBBB";
    EXPECT_EQ(Utils::CreateMD5Hash(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Utils::CreateMD5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The hash sees one question mark per character, not per byte: these two bytes form a single
    // character, so the result equals the hash of "?".
    EXPECT_EQ(Utils::CreateMD5Hash("\xC3\xA9"), one) << "one BMP character";
    EXPECT_EQ(Utils::CreateMD5Hash("\xFF"), one) << "one invalid byte";
    EXPECT_EQ(Utils::CreateMD5Hash("\xF0\x9F\x98\x80"), two)
        << "a character outside the BMP counts as two";
    EXPECT_EQ(Utils::CreateMD5Hash("{\"n\":\"\xD0\x96\xD0\xB0\"}"),
              Utils::CreateMD5Hash("{\"n\":\"\xE4\xB8\xAD\xE6\x96\x87\"}"))
        << "texts differing only in non-ASCII characters at the same positions hash alike";
    // Position still counts: "a?" against "?a". The second literal is split because a hex escape
    // would otherwise take the following letter a as another digit.
    EXPECT_NE(Utils::CreateMD5Hash("a\xC3\xA9"), Utils::CreateMD5Hash("\xC3\xA9"
                                                                      "a"));
}

TEST(Utils, ChildLookups) {
    Application app;
    GameObject& root = GameObject::Create("Root");
    GameObject& a = GameObject::Create("Frame", &root.transform());
    GameObject& b = GameObject::Create("frame", &root.transform());
    GameObject::Create("Deep", &a.transform());
    EXPECT_EQ(Utils::GetChild(root.transform(), "FRAME"), &a.transform())
        << "first match ignoring case";
    EXPECT_EQ(Utils::GetChild(root.transform(), "Deep"), nullptr) << "direct children only";
    auto kids = Utils::GetChildren(root.transform());
    EXPECT_EQ(kids, (std::vector<Transform*>{&a.transform(), &b.transform()}));
    kids.clear();
    EXPECT_EQ(root.transform().childCount(), 2u) << "the list is a copy";
}

TEST(Utils, RandomizeDrawsFromTheSeededGeneratorWithoutReseedingIt) {
    // What a seeded match (a bot report, a replay) relies on: the same seed, the same draws,
    // whenever they are made; and two draws in a row differ.
    auto draws = [] {
        Random::InitState(1234);
        std::vector<float> out;
        for (int i = 0; i < 4; ++i) {
            out.push_back(Utils::Randomize(10.0f, 0.5f, 1.5f));
            const Vec2 p = Utils::Randomize(Vec2{0, 0}, 2.0f);
            out.push_back(p.x);
            out.push_back(p.y);
            // A direct draw after both Randomize calls would shift if either of them took a
            // different number of draws or seeded the generator again.
            out.push_back(Random::Value());
        }
        return out;
    };
    const std::vector<float> first = draws();
    // Lets the clock move on, so that a seed taken from the time would give a different second
    // list.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(draws(), first);
    // Each round adds four numbers, so index 4 is the scalar draw of the second round and is
    // compared with that of the first.
    EXPECT_NE(first[0], first[4]);
}

TEST(Utils, RandomizeStaysInItsRange) {
    for (int i = 0; i < 200; ++i) {
        float v = Utils::Randomize(10.0f, 0.5f, 1.5f);
        // The two factors scale the value: 10 × 0.5 = 5 and 10 × 1.5 = 15.
        EXPECT_GE(v, 5.0f);
        EXPECT_LE(v, 15.0f);
        Vec2 p = Utils::Randomize(Vec2{3, -2}, 2.0f);
        // The small margin allows for float rounding in the offset and in the distance.
        EXPECT_LE(Distance(p, Vec2{3, -2}), 2.0f + 1e-5f);
    }
    // A range of no width leaves nothing to chance, so the results are compared exactly.
    EXPECT_EQ(Utils::Randomize(Vec2{1, 1}, 0.0f), (Vec2{1, 1}));
    EXPECT_EQ(Utils::Randomize(4.0f, 1.0f, 1.0f), 4.0f);
    EXPECT_EQ(Utils::Squared(-3.0f), 9.0f);
}

}  // namespace
}  // namespace hf::core
