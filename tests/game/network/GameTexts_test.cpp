// The game's own texts reach the application's localisation: the chat phrases the chat view
// offers and the labels of the game options, in both shipped languages.
#include <gtest/gtest.h>

#include "engine/i18n/Localization.h"

#include "game/network/ChatLog.h"
#include "game/network/ChatView.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/session/GameOptions.h"

namespace hf::network {
namespace {

class GameTextsTest : public ::testing::Test {
protected:
    // A table that fails to load ends the test here, because a fatal failure in SetUp keeps the
    // test body from running. The first error is streamed only when the list is not empty, so
    // front() has an element to return.
    void SetUp() override {
        auto errors = loc.LoadFolder(Localization::DefaultFolder());
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // ASSERT_NE returns from this helper alone: a missing key is recorded and the caller's loop
    // goes on with the next one, so one run reports several gaps. An entry that exists but has an
    // absent or empty text fails once per language.
    void ExpectBothLanguages(const char* table, const std::string& key) {
        const LocalizedText* entry = loc.Find(key, table);
        ASSERT_NE(entry, nullptr) << table << ": " << key;
        for (const char* code : {"en", "ru"}) {
            const std::string* text = entry->Find(code);
            EXPECT_TRUE(text && !text->empty()) << key << " has no " << code << " text";
        }
    }
    Localization loc;
};

TEST_F(GameTextsTest, EveryOfferedPhraseAndSystemLineHasItsTexts) {
    ChatView defaults;  // the phrase lists the HUD gets unless its template sets others
    for (const auto* list :
         {&defaults.chatListReadyHost, &defaults.chatListReady, &defaults.chatListIngame}) {
        EXPECT_FALSE(list->empty());
        for (const std::string& id : *list)
            ExpectBothLanguages(ChatLog::CHAT_TABLE, id);
    }
    for (const char* id :
         {"chat.playerjoin", "chat.playerleave", "chat.playerdropped", "chat.playerrejoined",
          "chat.newhost", "chat.youarehost", "chat.gamestarted"})
        ExpectBothLanguages(ChatLog::CHAT_TABLE, id);
    // Builds the numbered keys chat.death1 to chat.death5 and chat.escape1 to chat.escape5.
    for (int n = 1; n <= 5; ++n) {
        ExpectBothLanguages(ChatLog::CHAT_TABLE, "chat.death" + std::to_string(n));
        ExpectBothLanguages(ChatLog::CHAT_TABLE, "chat.escape" + std::to_string(n));
    }
}

TEST_F(GameTextsTest, EveryGameOptionAndTheLoadingPanelHaveTheirLabels) {
    for (const auto& option : session::GameOptionsList::LoadDefault().GetOptions())
        ExpectBothLanguages(Localization::DEFAULT_TABLE, option->displayText);
    // The panel's key is looked up in the default table, like the option labels, not in the chat
    // table.
    ExpectBothLanguages(Localization::DEFAULT_TABLE, ConnectionDialog::TEXT_KEY);
}

}  // namespace
}  // namespace hf::network
