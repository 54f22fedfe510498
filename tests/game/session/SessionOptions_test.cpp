/*
 * Checks how session options turn a chosen map id into world data by searching the list that a
 * static function supplies. The fixture installs that function over its own maps, and the lookups
 * go through it.
 */
#include "game/session/SessionOptions.h"

#include <vector>

#include <gtest/gtest.h>

namespace hf::session {
namespace {

class SessionOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries 0 and 2 differ only in case, so getting index 0 shows that the first match wins.
        for (const char* id : {"alpha.json", "Beta", "ALPHA.json", "gamma"}) {
            infos.emplace_back();
            infos.back().mapID = id;
            worlds.emplace_back();
        }
        // The entries point into the fixture's vectors, which must not grow once a lookup has
        // handed out a pointer.
        SessionOptions::activeMapList = [this] {
            std::vector<MapListEntry> out;
            for (size_t i = 0; i < infos.size(); ++i)
                out.push_back({&infos[i], &worlds[i]});
            return out;
        };
    }
    // The function captures this fixture and is static, so it has to go before the fixture does.
    void TearDown() override { SessionOptions::activeMapList = nullptr; }

    std::vector<mapdata::MapInfo> infos;
    std::vector<mapdata::World> worlds;
};

TEST_F(SessionOptionsTest, FindsTheFirstMapWithTheSameIdIgnoringCase) {
    struct Case {
        std::optional<std::string> id;
        int index;  // -1: none
    } cases[] = {{"alpha.json", 0}, {"Alpha.JSON", 0}, {"beta", 1},       {"GAMMA", 3},
                 {"delta", -1},     {"alpha", -1},     {std::nullopt, -1}};
    // The extension belongs to the id, so "alpha" does not find "alpha.json".
    for (const Case& c : cases) {
        SessionOptions o;
        o.mapInfo.mapID = c.id;
        const mapdata::World* w = o.mapFileWorldData();
        if (c.index < 0) {
            EXPECT_EQ(w, nullptr) << c.id.value_or("(null)");
        } else {
            EXPECT_EQ(w, &worlds[c.index]) << *c.id;
        }
    }
}

TEST_F(SessionOptionsTest, NoMapListMeansNoMap) {
    SessionOptions::activeMapList = nullptr;
    SessionOptions o;
    o.mapInfo.mapID = "alpha.json";
    EXPECT_EQ(o.mapFileWorldData(), nullptr);
}

}  // namespace
}  // namespace hf::session
