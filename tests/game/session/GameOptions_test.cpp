/*
 * Pins down how lists of game options are searched, copied, shared and turned into JSON. A
 * catalogue hands out shared option objects; a data list is built from them, keeps its own ids and
 * values, and travels as JSON text. The two sides treat bad input differently: a data list skips
 * broken entries, while the catalogue throws on them. One test loads the catalogue that ships with
 * the game, so it also needs that asset to be readable.
 */
#include "game/session/GameOptions.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/Strings.h"
namespace hf::session {
namespace {

// Builds new objects on every call, so a test may change a value without touching another test's
// options. One option is on and the other off, which makes swapped entries visible.
std::vector<std::shared_ptr<GameOptions>> Catalogue() {
    return {std::make_shared<GameOptions>(GameOptions{"versusMode", "options.versusmode", true}),
            std::make_shared<GameOptions>(GameOptions{"showOtherPlayers", "options.show", false})};
}

TEST(GameOptions, FindByIdIgnoresCaseAndTakesTheFirstMatch) {
    GameOptionsDataList empty;
    EXPECT_FALSE(empty.FindByID("versusMode"));

    // The first two ids differ only in case and hold opposite values. A search that took the last
    // match would return false for the first three cases.
    GameOptionsDataList list(std::vector<GameOptions>{
        {"versusMode", "", true}, {"VERSUSMODE", "", false}, {"showOtherPlayers", "", false}});
    struct Case {
        const char* id;
        bool expected;
    } cases[] = {
        {"versusMode", true},        {"VersusMode", true}, {"versusmode", true},
        {"showOtherPlayers", false}, {"missing", false},   {"", false},
        {"versusMod", false},
    };
    // A false result has two meanings here: showOtherPlayers is present but off, and missing is
    // absent. The case versusMod shows that a prefix of an id is no match.
    for (const Case& c : cases)
        EXPECT_EQ(list.FindByID(c.id), c.expected) << c.id;
}

TEST(GameOptions, DataListCopiesIdAndValueOnly) {
    auto catalogue = Catalogue();
    GameOptionsDataList chosen(catalogue);
    ASSERT_EQ(chosen.options.size(), 2u);
    EXPECT_EQ(chosen.options[0].id, "versusMode");
    EXPECT_TRUE(chosen.options[0].value);
    EXPECT_EQ(chosen.options[0].displayText, "");
    // Copies, not aliases: editing the catalogue later changes nothing already chosen.
    catalogue[0]->value = false;
    EXPECT_TRUE(chosen.FindByID("versusMode"));
}

TEST(GameOptions, GetOptionsSharesTheSameObjects) {
    GameOptionsList list;
    list.options = Catalogue();
    auto offered = list.GetOptions();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].get(), list.options[0].get());
    // Writing through an offered pointer changes the catalogue itself, which the data list above
    // avoids by copying.
    offered[1]->value = true;
    EXPECT_TRUE(list.options[1]->value);
    // The list itself is new: reordering it leaves the asset alone.
    std::swap(offered[0], offered[1]);
    EXPECT_EQ(list.options[0]->id, "versusMode");
}

TEST(GameOptions, JsonRoundTripKeepsOrderAndValues) {
    GameOptionsDataList chosen(Catalogue());
    std::string text = chosen.ToJson();
    // Compares the exact text, so key order, spacing and the absence of displayText are all part
    // of what is expected.
    EXPECT_EQ(
        text,
        R"({"options":[{"id":"versusMode","value":true},{"id":"showOtherPlayers","value":false}]})");
    GameOptionsDataList back = GameOptionsDataList::FromJson(text);
    ASSERT_EQ(back.options.size(), 2u);
    EXPECT_EQ(back.options[1].id, "showOtherPlayers");
    EXPECT_TRUE(back.FindByID("versusmode"));
    EXPECT_EQ(GameOptionsDataList().ToJson(), R"({"options":[]})");
}

TEST(GameOptions, FromJsonToleratesGapsAndRejectsGarbage) {
    struct Case {
        const char* text;
        size_t count;
    } lenient[] = {
        {"{}", 0},
        {R"({"options":null})", 0},
        {R"({"options":[{"id":"versusMode"}]})", 1},
        {R"({"options":[{"value":true},7,{"id":"a","value":"yes"}]})", 1},
        {R"({"options":[{"id":"versusMode","value":true,"displayText":{"instanceID":3}}]})", 1},
    };
    // In the fourth case three elements yield one option: the object without an id and the number
    // 7 are dropped, and "a" stays. A null or absent options key counts as an empty list.
    for (const Case& c : lenient) {
        EXPECT_EQ(GameOptionsDataList::FromJson(c.text).options.size(), c.count) << c.text;
    }
    // The entry survives, but its value is a string instead of a boolean and reads as false.
    EXPECT_FALSE(
        GameOptionsDataList::FromJson(R"({"options":[{"id":"a","value":"yes"}]})").FindByID("a"));
    // An options key that holds an object is refused, unlike null above.
    for (const char* bad : {"", "not json", "[]", R"({"options":{}})", R"({"options":[)"}) {
        EXPECT_THROW(GameOptionsDataList::FromJson(bad), std::runtime_error) << bad;
    }
}

TEST(GameOptions, ShippedCatalogueOffersTheGameOptions) {
    GameOptionsList list = GameOptionsList::LoadDefault();
    auto offered = list.GetOptions();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(EqualsIgnoreCase(offered[0]->id, OPTION_VERSUS_MODE));
    EXPECT_TRUE(EqualsIgnoreCase(offered[1]->id, OPTION_SHOW_OTHER_PLAYERS));
    for (const auto& o : offered)
        EXPECT_FALSE(o->displayText.empty()) << o->id;
}

TEST(GameOptions, CatalogueRejectsBrokenAssets) {
    // The same entry without an id that FromJson skips is an error in a catalogue.
    EXPECT_THROW(GameOptionsList::Parse(R"({"options":[{"value":true}]})"), std::runtime_error);
    EXPECT_THROW(GameOptionsList::Parse("{"), std::runtime_error);
    EXPECT_THROW(GameOptionsList::Load("/nonexistent/game-options.json"), std::runtime_error);
}

}  // namespace
}  // namespace hf::session
