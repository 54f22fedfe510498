/*
 * Runs the chat view inside a HUD object and checks when it is active, which game events it turns
 * into chat lines, and how its phrase menu fills, opens and sends. Events come in through static
 * signals; the view writes lines to the static ChatLog and mirrors the log's text in its own
 * chatText. A clicked phrase leaves through onChatPhrase, where the fixture listens in place of a
 * local character. Each test creates its Client before the view, because the view's state depends
 * on the kind of connection it finds when it wakes.
 */
#include "game/network/ChatView.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/i18n/Localization.h"

#include "game/network/NetHarness.h"
#include "game/session/SessionBase.h"

namespace hf::network {
namespace {

using testing::Client;
using testing::TempDir;

class ChatViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        loc.LoadFolder(std::string(HF_ASSETS_DIR) + "/locale/game");
        loc.SetCurrentLanguage("en");
        ChatLog::localization = &loc;
        ChatLog::chatText.clear();
        phraseSub =
            ChatView::onChatPhrase.Subscribe([this](const std::string& id) { sent.push_back(id); });
    }
    void TearDown() override {
        ChatLog::localization = nullptr;
        ChatLog::chatText.clear();
        // onChatPhrase is static and outlives the fixture, while the subscribed lambda holds this.
        // Resetting here ends the subscription before the sent list is destroyed.
        phraseSub.Reset();
    }
    // A HUD object with the chat view, the inventory panel and the menu panel.
    ChatView& MakeView() {
        inventory = &GameObject::Create("inventory");
        menu = &GameObject::Create("chat menu");
        GameObject& hud = GameObject::Create("hud");
        hud.SetActive(false);  // fields are set before the view wakes up, as a template does
        ChatView& view = hud.AddComponent<ChatView>();
        view.inventoryPanel = inventory;
        view.chatListPanel = menu;
        hud.SetActive(true);
        return view;
    }
    // Unused slots appear as empty strings, so a comparison covers the number of slots and the
    // phrases in them.
    std::vector<std::string> SlotIds(const ChatView& view) const {
        std::vector<std::string> ids;
        for (const auto& item : view.quickChatItems)
            ids.push_back(item.chatID);
        return ids;
    }

    TempDir dir{"chat"};
    Localization loc;
    std::vector<std::string> sent;
    Subscription phraseSub;
    GameObject* inventory = nullptr;
    GameObject* menu = nullptr;
};

TEST_F(ChatViewTest, SinglePlayerSwitchesTheViewOff) {
    Client client(dir, "Solo");
    // Has to come before MakeView: the view switches itself off when it wakes and finds a
    // single-player connection.
    client.manager().Connect(true, nullptr);
    ChatView& view = MakeView();
    EXPECT_FALSE(view.IsEnabled());
    net::Player bob;
    bob.nickName = "Bob";
    // The signals are raised although the view is off. The empty log below shows that a disabled
    // view does not react to them.
    NetworkManager::onPlayerJoin.Invoke(bob);
    session::SessionBase::onStartSession.Invoke();
    EXPECT_TRUE(ChatLog::chatText.empty());
}

TEST_F(ChatViewTest, GameEventsBecomeSystemLines) {
    Client client(dir, "Online");  // online, not connected: the view is on
    // Sent before the view exists, to check that a view starting late shows the text already in
    // the log and does not wait for the next message.
    ChatLog::SendMessage("earlier line", ChatMessageType::System);
    ChatView& view = MakeView();
    ASSERT_TRUE(view.IsEnabled());
    EXPECT_EQ(view.chatText, "earlier line");
    EXPECT_FALSE(view.IsChatListShown());
    EXPECT_FALSE(menu->activeSelf());
    // Removes the earlier line, so the comparison below holds only the lines made by the events.
    ChatLog::ClearChat();

    net::Player bob;
    bob.nickName = "Bob";
    NetworkManager::onPlayerJoin.Invoke(bob);
    NetworkManager::onPlayerDropped.Invoke(bob);
    NetworkManager::onPlayerRejoined.Invoke(bob);
    NetworkManager::onMasterClientChanged.Invoke(bob);  // this client is not the master
    NetworkManager::onPlayerLeft.Invoke(bob);
    session::SessionBase::onStartSession.Invoke();
    EXPECT_EQ(ChatLog::chatText,
              (std::vector<std::string>{"Bob joined the game",
                                        "Bob lost the connection: their place is kept for a minute",
                                        "Bob is back", "Bob is now the host", "Bob left the game",
                                        "The game has started. Stay together!"}));
    EXPECT_EQ(view.chatText, ChatLog::ChatContent());
    // The view has noted the start from onStartSession. This flag later decides which phrase list
    // the menu uses.
    EXPECT_TRUE(view.started);

    // Deaths and escapes (raised by the characters) draw one of five texts, each naming the
    // player.
    std::set<std::string> texts;
    // With an even draw, the chance that a given one of five texts never appears in 200 rounds is
    // 0.8 to the power 200, about 4e-20. The test can therefore expect to see them all without
    // fixing the random seed.
    for (int i = 0; i < 200; ++i) {
        // Emptied in each round so that index 0 is the death line and index 1 the escape line.
        // Otherwise lines would pile up to the log's limit of ten.
        ChatLog::chatText.clear();
        ChatView::onCharacterDeath.Invoke("Cat");
        ChatView::onCharacterEscape.Invoke("Dog");
        ASSERT_EQ(ChatLog::chatText.size(), 2u);
        EXPECT_NE(ChatLog::chatText[0].find("Cat"), std::string::npos);
        EXPECT_NE(ChatLog::chatText[1].find("Dog"), std::string::npos);
        texts.insert(ChatLog::chatText.begin(), ChatLog::chatText.end());
    }
    // Five death texts and five escape texts. A smaller number would mean that some text is never
    // drawn or that two of them are the same.
    EXPECT_EQ(texts.size(), 10u);
}

TEST_F(ChatViewTest, MenuShowsThePhrasesForTheMomentAndTheRole) {
    Client client(dir, "Menu");
    ChatView& view = MakeView();
    view.quickChatItems.resize(6);
    view.chatListReady = {"chat.ready.ready", "chat.ready.wait"};
    view.chatListReadyHost = {"chat.host.starting"};
    // Seven phrases for six slots: the last, "chat.game.yes", must be left out without writing
    // past the end. "chat.nosuchline" has no text in the chat table but still takes its slot, so
    // the phrases after it do not move up.
    view.chatListIngame = {"chat.game.help", "chat.nosuchline", "chat.game.run", "chat.game.hide",
                           "chat.game.key",  "chat.game.exit",  "chat.game.yes"};
    // The role matters only before the start, when the host has a list of its own. Once started is
    // true, both roles get the in-game list, so the last two rows expect the same slots.
    struct Case {
        bool started, master;
        std::vector<std::string> ids;
    } cases[] = {
        {false, false, {"chat.ready.ready", "chat.ready.wait", "", "", "", ""}},
        {false, true, {"chat.host.starting", "", "", "", "", ""}},
        {true,
         true,
         {"chat.game.help", "chat.nosuchline", "chat.game.run", "chat.game.hide", "chat.game.key",
          "chat.game.exit"}},
        {true,
         false,
         {"chat.game.help", "chat.nosuchline", "chat.game.run", "chat.game.hide", "chat.game.key",
          "chat.game.exit"}},
    };
    for (const Case& c : cases) {
        view.started = c.started;
        view.isMaster = c.master;
        view.RefreshChatList();
        EXPECT_EQ(SlotIds(view), c.ids) << c.started << c.master;
    }
    // The slots still hold the result of the last row, the in-game list, so slot 0 is
    // "chat.game.help".
    const QuickChatItem& first = view.quickChatItems[0];
    EXPECT_TRUE(first.interactable);
    EXPECT_EQ(first.label, "Help!");
    view.isMaster = false;
    view.started = false;
    view.RefreshChatList();
    // Slot 2 held "chat.game.run" until this refresh, and the new list has only two phrases. Slots
    // beyond the list must be switched off and not just left alone, or an old phrase would stay
    // clickable.
    EXPECT_FALSE(view.quickChatItems[2].interactable);
    EXPECT_FALSE(view.quickChatItems[2].labelVisible);
}

TEST_F(ChatViewTest, MenuTogglesAndAPhraseClickSendsAndCloses) {
    Client client(dir, "Clicker");
    ChatView& view = MakeView();
    view.ShowChatList(true);
    EXPECT_TRUE(view.IsChatListShown());
    EXPECT_TRUE(menu->activeSelf());
    // Opening the menu also hides the inventory panel, so the two are not open together.
    EXPECT_FALSE(inventory->activeSelf());
    view.ShowChatList(true);  // the same control again closes it
    EXPECT_FALSE(view.IsChatListShown());
    EXPECT_FALSE(menu->activeSelf());
    // Passing false to a closed menu leaves it closed. Only true works as a toggle.
    view.ShowChatList(false);
    EXPECT_FALSE(view.IsChatListShown());

    view.ShowChatList(true);
    // This test sets no phrase lists, so the slots come from the view's own defaults. One click
    // both sends the phrase and closes the menu.
    view.quickChatItems[1].Click();
    EXPECT_EQ(sent, std::vector<std::string>{"chat.ready.wait"});
    EXPECT_FALSE(view.IsChatListShown());
    view.quickChatItems[7].Click();  // unused slot
    EXPECT_EQ(sent.size(), 1u);

    // Without a local character (nobody listening) the phrase goes nowhere.
    phraseSub.Reset();
    // Sending with no subscriber must simply do nothing. The recorded count stays at 1 from the
    // earlier click.
    view.SendChatMessage("chat.ready.ready");
    EXPECT_EQ(sent.size(), 1u);

    // Disabling hides the menu.
    view.ShowChatList(true);
    // The menu is open at this point, so the check below shows that disabling the view closes it
    // and does not leave it on the screen.
    view.SetEnabled(false);
    EXPECT_FALSE(view.IsChatListShown());
}

}  // namespace
}  // namespace hf::network
