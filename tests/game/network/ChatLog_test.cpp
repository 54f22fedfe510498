/*
 * Drives the chat log by sending lines and advancing its clock, then checks the stored lines, the
 * text passed to listeners and the translation of identifiers. The log's state is static and
 * shared by all tests, so the fixture resets it before and after each one. A line that is accepted
 * goes into chatText, and onSendMessage then raises the whole joined text. Tick ages the log and
 * empties it in one go.
 */
#include "game/network/ChatLog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/i18n/Localization.h"

namespace hf::network {
namespace {

class ChatLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto errors = loc.LoadFolder(std::string(HF_ASSETS_DIR) + "/locale/game");
        // A fatal failure in SetUp keeps the test body from running, so broken locale files are
        // reported here and not as many wrong lines later. errors.front() is evaluated only when
        // the list is not empty.
        ASSERT_TRUE(errors.empty()) << errors.front();
        loc.SetCurrentLanguage("en");
        // The log keeps a pointer to a member of this fixture, so TearDown must set it back to
        // null before the fixture is destroyed.
        ChatLog::localization = &loc;
        ChatLog::localPlayerIsEnemy = false;
        ChatLog::chatText.clear();
        ChatLog::chatTime = 0.0f;
        sub = ChatLog::onSendMessage.Subscribe([this](std::string s) { shown.push_back(s); });
    }
    void TearDown() override {
        ChatLog::localization = nullptr;
        ChatLog::localPlayerIsEnemy = false;
        ChatLog::chatText.clear();
        ChatLog::chatTime = 0.0f;
    }

    Localization loc;
    Subscription sub;
    std::vector<std::string> shown;
};

TEST_F(ChatLogTest, EleventhLinePushesOutTheFirst) {
    for (int i = 1; i <= 11; ++i) {
        ChatLog::SendMessage("line " + std::to_string(i), ChatMessageType::System);
        // Checked after each send, so the limit of ten may not be exceeded even for a moment
        // between sends.
        EXPECT_LE(ChatLog::chatText.size(), 10u);
    }
    ASSERT_EQ(ChatLog::chatText.size(), 10u);
    EXPECT_EQ(ChatLog::chatText.front(), "line 2");
    EXPECT_EQ(ChatLog::chatText.back(), "line 11");
    ASSERT_EQ(shown.size(), 11u);
    // The second event carries both lines joined by a newline: listeners get the complete text and
    // can replace what they show.
    EXPECT_EQ(shown[1], "line 1\nline 2");
    EXPECT_EQ(shown.back(), ChatLog::ChatContent());
    EXPECT_EQ(ChatLog::ChatContent().substr(0, 7), "line 2\n");
}

// Line "a" is seven seconds old when "b" resets the shared clock. Another 7 + 0.9 seconds leave
// both lines in place, and the last 0.1 reaches eight and removes both. There is no age per line.
TEST_F(ChatLogTest, LinesVanishTogetherEightSecondsAfterTheLast) {
    ChatLog::SendMessage("a", ChatMessageType::System);
    for (int i = 0; i < 7; ++i)
        ChatLog::Tick(1.0f, true);
    ChatLog::SendMessage("b", ChatMessageType::System);  // restarts the eight seconds
    EXPECT_EQ(ChatLog::chatTime, 0.0f);
    for (int i = 0; i < 7; ++i)
        ChatLog::Tick(1.0f, true);
    ChatLog::Tick(0.9f, true);
    EXPECT_EQ(ChatLog::chatText.size(), 2u);
    // Drops the events of the two sends, so the check below sees only what the expiry raises: one
    // event with an empty text.
    shown.clear();
    ChatLog::Tick(0.1f, true);
    EXPECT_TRUE(ChatLog::chatText.empty());
    EXPECT_EQ(shown, std::vector<std::string>{""});
    EXPECT_EQ(ChatLog::chatTime, 0.0f);
}

TEST_F(ChatLogTest, ClockRunsOnlyInGameAndOnlyWithLines) {
    ChatLog::SendMessage("menu line", ChatMessageType::System);
    // Twenty seconds is well past the limit, so the line survives only because the second argument
    // is false.
    for (int i = 0; i < 20; ++i)
        ChatLog::Tick(1.0f, false);
    EXPECT_EQ(ChatLog::chatText.size(), 1u);
    ChatLog::ClearChat();
    // Set by hand to a value that an empty log should not hold. Tick must bring it back to zero
    // and not count on to 4, or the next line could start with time already used up.
    ChatLog::chatTime = 3.0f;
    ChatLog::Tick(1.0f, true);
    EXPECT_EQ(ChatLog::chatTime, 0.0f);
}

TEST_F(ChatLogTest, EnemyFormReadsSystemLinesButNoPhrases) {
    ChatLog::localPlayerIsEnemy = true;
    ChatLog::SendPlayerChat("Ann", "chat.game.help");
    // The filter goes by message type, not by the function called: a raw line of type Chat is
    // dropped just like a phrase from SendPlayerChat.
    ChatLog::SendMessage("[Ann] raw", ChatMessageType::Chat);
    ChatLog::SendSystemMessage("chat.playerjoin", "Ann");
    EXPECT_EQ(ChatLog::chatText, std::vector<std::string>{"Ann joined the game"});
    ChatLog::localPlayerIsEnemy = false;
    ChatLog::SendPlayerChat("Ann", "chat.game.help");
    EXPECT_EQ(ChatLog::chatText.back(), "[Ann] Help!");
}

TEST_F(ChatLogTest, IdentifiersBecomeTextInTheLocalLanguage) {
    // The rows also cover the edges: identifiers match in any case, a missing argument leaves
    // "{0}" in the line, and an unknown or empty identifier adds no line, so the raw identifier is
    // never shown.
    struct Case {
        const char* language;
        const char* id;
        std::optional<std::string> arg;
        std::vector<std::string> lines;
    } cases[] = {
        {"en", "chat.playerleave", "Bob", {"Bob left the game"}},
        {"en", "CHAT.PlayerJoin", "Bob", {"Bob joined the game"}},
        {"en", "chat.gamestarted", std::nullopt, {"The game has started. Stay together!"}},
        {"en", "chat.death5", "Bob", {"Something got Bob"}},
        {"en", "chat.playerjoin", std::nullopt, {"{0} joined the game"}},
        {"ru", "chat.escape1", "Боб", {"Боб сбежал"}},
        {"en", "chat.nosuchline", "Bob", {}},
        {"en", "", "Bob", {}},
    };
    for (const Case& c : cases) {
        ChatLog::chatText.clear();
        loc.SetCurrentLanguage(std::string_view(c.language));
        ChatLog::SendSystemMessage(c.id, c.arg);
        EXPECT_EQ(ChatLog::chatText, c.lines) << c.id;
    }
    ChatLog::chatText.clear();
    loc.SetCurrentLanguage(std::string_view("ru"));
    ChatLog::SendPlayerChat("Ann", "chat.ready.ready");
    ChatLog::SendPlayerChat("Ann", "chat.unknown");
    EXPECT_EQ(ChatLog::chatText, std::vector<std::string>{"[Ann] Я готов!"});
}

TEST_F(ChatLogTest, EveryPlaceholderTakesTheNameAndEmptyTextsMakeNoLine) {
    loc.LoadText(
        R"({"language":"en","chat":{"t.twice":"{0} and {0}","t.empty":"","t.self":"{0}"}})", "en");
    ChatLog::SendSystemMessage("t.twice", "Zed");
    // The inserted name must not be searched for placeholders again. Replacing "{0}" with "{0}"
    // and rescanning from the start would never end.
    ChatLog::SendSystemMessage("t.self", "{0}");  // a name that looks like a placeholder
    ChatLog::SendSystemMessage("t.empty", "Zed");
    ChatLog::SendPlayerChat("Zed", "t.empty");
    EXPECT_EQ(ChatLog::chatText, (std::vector<std::string>{"Zed and Zed", "{0}"}));
}

TEST_F(ChatLogTest, NoLocalisationMeansNoLines) {
    ChatLog::localization = nullptr;
    ChatLog::SendSystemMessage("chat.playerjoin", "Bob");
    ChatLog::SendPlayerChat("Bob", "chat.game.help");
    EXPECT_TRUE(ChatLog::chatText.empty());
    // ValidateChat gets a variable so that the text can be checked afterwards: without a
    // localisation it accepts the message and leaves it as it was.
    std::string msg = "anything";
    EXPECT_TRUE(ChatLog::ValidateChat(msg));
    EXPECT_EQ(msg, "anything");
}

TEST_F(ChatLogTest, EveryChatTextExistsInBothLanguages) {
    const TextTable* table = loc.Table(ChatLog::CHAT_TABLE);
    ASSERT_NE(table, nullptr);
    for (const auto& entry : table->Entries()) {
        for (const char* code : {"en", "ru"}) {
            const std::string* text = entry->Find(code);
            // Find gives a pointer, so the null test has to come before empty(). A missing text
            // and an empty one both count as failures.
            EXPECT_TRUE(text && !text->empty()) << entry->Key() << " has no " << code << " text";
        }
    }
    // The death and escape lines are numbered 1 to 5, and a gap in the numbers would make that
    // event produce no line.
    for (int n = 1; n <= 5; ++n) {
        for (const std::string prefix : {"chat.death", "chat.escape"}) {
            EXPECT_NE(table->Find(prefix + std::to_string(n)), nullptr) << prefix << n;
        }
    }
}

}  // namespace
}  // namespace hf::network
