/*
 * Parses region tables from JSON text and looks codes up in them, then loads one table from the
 * assets and one from a path that does not exist. Parse reports failure through its result and a
 * message, while LoadOrDefault always hands back a table and uses the warning to tell that it fell
 * back.
 */
#include "engine/net/Regions.h"

#include <gtest/gtest.h>

namespace hf::net {
namespace {

TEST(Regions, FindsCodesIgnoringCaseAndClusterSuffix) {
    RegionTable t;
    std::string error;
    ASSERT_TRUE(RegionTable::Parse(
        R"({"defaultRegion":"eu","regions":[{"code":"eu","host":"10.0.0.1","port":5000},
            {"code":"local","host":"127.0.0.1","embedded":true}]})",
        t, &error))
        << error;
    struct Case {
        const char* code;
        const char* host;
    };
    for (const Case c : {Case{"eu", "10.0.0.1"}, Case{"EU", "10.0.0.1"}, Case{"eu/*", "10.0.0.1"},
                         Case{"Local", "127.0.0.1"}}) {
        const RegionEntry* e = t.Find(c.code);
        ASSERT_NE(e, nullptr) << c.code;
        EXPECT_EQ(e->host, c.host);
    }
    EXPECT_EQ(t.Find("us"), nullptr);
    // The entry for local names no port, so this value comes from the parser.
    EXPECT_EQ(t.Find("local")->port, 27015) << "the default port";
    EXPECT_TRUE(t.Find("local")->embedded);
    EXPECT_FALSE(t.Find("eu")->embedded);
    EXPECT_EQ(t.DefaultRegion(), "eu");
}

TEST(Regions, RejectsBrokenTablesWithAReason) {
    // In order: no JSON at all, no regions, a missing host, a port above 65535, two codes that
    // differ only in case, and a default that no entry has.
    const char* bad[] = {
        "not json",
        R"({"regions":[]})",
        R"({"regions":[{"code":"eu"}]})",
        R"({"regions":[{"code":"eu","host":"h","port":70000}]})",
        R"({"regions":[{"code":"eu","host":"h"},{"code":"EU","host":"h"}]})",
        R"({"defaultRegion":"us","regions":[{"code":"eu","host":"h"}]})",
    };
    for (const char* text : bad) {
        RegionTable t;
        std::string error;
        EXPECT_FALSE(RegionTable::Parse(text, t, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Regions, ShippedTableAndMissingFileBothGiveTheLocalRegion) {
    std::string warning;
    RegionTable shipped =
        RegionTable::LoadOrDefault(std::string(HF_ASSETS_DIR) + "/regions.json", &warning);
    // Must be checked before the second load, which writes to the same string.
    EXPECT_TRUE(warning.empty()) << warning;
    RegionTable fallback = RegionTable::LoadOrDefault("/nonexistent/regions.json", &warning);
    EXPECT_FALSE(warning.empty());
    // The fallback must match the shipped table in all that a client needs to reach the local
    // server.
    for (const RegionTable* t : {&shipped, &fallback}) {
        const RegionEntry* local = t->Find(t->DefaultRegion());
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->code, "local");
        EXPECT_EQ(local->host, "127.0.0.1");
        EXPECT_EQ(local->port, 27015);
        EXPECT_TRUE(local->embedded);
    }
}

}  // namespace
}  // namespace hf::net
