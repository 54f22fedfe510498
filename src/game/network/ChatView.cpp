/*
 * Connects the quick-chat menu and the room's events to the chat log. Awake subscribes to player,
 * host, session and character events, most of which become system lines, and copies the log text
 * into chatText whenever it changes. The slots are refilled when the host changes or the session
 * starts, since both decide which phrase list applies. A clicked slot raises onChatPhrase with its
 * identifier and closes the menu; the view itself adds no line for it.
 */
#include "game/network/ChatView.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/net/NetClient.h"

#include "game/network/NetworkManager.h"
#include "game/session/SessionBase.h"

namespace hf::network {

Event<const std::string&> ChatView::onChatPhrase;
Event<const std::string&> ChatView::onCharacterDeath;
Event<const std::string&> ChatView::onCharacterEscape;

void QuickChatItem::SetData(ChatView* chatView, const std::optional<std::string>& id) {
    view_ = chatView;
    chatID = id.value_or("");
    // A slot without a phrase stays in place but is blank and ignores clicks.
    if (chatID.empty()) {
        interactable = false;
        labelVisible = false;
        label.clear();
        return;
    }
    interactable = true;
    labelVisible = true;
    label = ChatLog::LocalizedChatText(chatID).value_or("");
}

void QuickChatItem::Click() {
    if (!interactable || chatID.empty() || !view_)
        return;
    ChatView* view = view_;
    std::string id = chatID;  // the send may refill the slots
    view->SendChatMessage(id);
    view->ShowChatList(false);
}

ChatView::ChatView()
    : chatListReadyHost{"chat.host.starting", "chat.host.waiting", "chat.host.onemore",
                        "chat.host.go", "chat.host.rules"},
      chatListReady{"chat.ready.ready", "chat.ready.wait", "chat.ready.start", "chat.ready.hello",
                    "chat.ready.goodluck"},
      chatListIngame{"chat.game.followme", "chat.game.help",     "chat.game.monster",
                     "chat.game.run",      "chat.game.hide",     "chat.game.generator",
                     "chat.game.fixed",    "chat.game.key",      "chat.game.exit",
                     "chat.game.wait",     "chat.game.together", "chat.game.thanks"} {}

void ChatView::SetMenuShown(bool shown) {
    // The flag is kept even when there is no panel object, so ShowChatList can still tell open
    // from closed.
    chatListShown_ = shown;
    if (GameObject* panel = chatListPanel.Get())
        panel->SetActive(shown);
}

// Asking to show a menu that is already open closes it, so one input can serve as a toggle.
// Opening hides the inventory panel; closing does not bring it back.
void ChatView::ShowChatList(bool show) {
    if (show && !chatListShown_) {
        SetMenuShown(true);
        if (GameObject* inventory = inventoryPanel.Get())
            inventory->SetActive(false);
        return;
    }
    SetMenuShown(false);
}

void ChatView::RefreshChatList() {
    // A started session takes precedence over the host role, so host and guests share one list in
    // game. Slots past the end of the list are blanked: with 12 slots and the five lobby phrases,
    // slots 5 to 11 become empty.
    const std::vector<std::string>& list =
        started ? chatListIngame : (isMaster ? chatListReadyHost : chatListReady);
    for (size_t i = 0; i < quickChatItems.size(); ++i) {
        quickChatItems[i].SetData(
            this, i < list.size() ? std::optional<std::string>(list[i]) : std::nullopt);
    }
}

void ChatView::SendChatMessage(const std::string& id) {
    onChatPhrase.Invoke(id);
}

void ChatView::OnCharacterDeath(const std::string& ownerNickname) {
    // The number drawn picks one of several wordings: 3 gives "chat.death3", with the nickname as
    // its "{0}". An identifier without a text adds no line.
    ChatLog::SendSystemMessage("chat.death" + std::to_string(Random::Range(1, 6)), ownerNickname);
}

void ChatView::OnCharacterEscape(const std::string& ownerNickname) {
    ChatLog::SendSystemMessage("chat.escape" + std::to_string(Random::Range(1, 6)), ownerNickname);
}

void ChatView::Awake() {
    NetworkManager* nm = NetworkManager::Main();
    // Single player and play tests have nobody to talk to.
    if (!nm || nm->client().OfflineMode()) {
        // Returning here leaves the view without subscriptions, so it adds no lines and its slots
        // are not filled.
        SetEnabled(false);
        return;
    }
    started = false;
    isMaster = nm->client().IsMasterClient();
    // onSendMessage is raised only on a change, so lines logged before this view existed must be
    // copied now.
    chatText = ChatLog::ChatContent();
    subs_ += NetworkManager::onPlayerJoin.Subscribe(
        [](const net::Player& p) { ChatLog::SendSystemMessage("chat.playerjoin", p.nickName); });
    subs_ += NetworkManager::onPlayerLeft.Subscribe(
        [](const net::Player& p) { ChatLog::SendSystemMessage("chat.playerleave", p.nickName); });
    // Who went and why: a lost connection keeps the place for a while, and a host who leaves
    // hands the room on.
    subs_ += NetworkManager::onPlayerDropped.Subscribe(
        [](const net::Player& p) { ChatLog::SendSystemMessage("chat.playerdropped", p.nickName); });
    subs_ += NetworkManager::onPlayerRejoined.Subscribe([](const net::Player& p) {
        ChatLog::SendSystemMessage("chat.playerrejoined", p.nickName);
    });
    subs_ += ChatLog::onSendMessage.Subscribe([this](const std::string& text) { chatText = text; });
    subs_ += NetworkManager::onMasterClientChanged.Subscribe([this](const net::Player& master) {
        NetworkManager* manager = NetworkManager::Main();
        // The role is read again from the client and stored before the refresh, which chooses the
        // list by it.
        isMaster = manager && manager->client().IsMasterClient();
        ChatLog::SendSystemMessage(isMaster ? "chat.youarehost" : "chat.newhost", master.nickName);
        RefreshChatList();
    });
    subs_ += session::SessionBase::onStartSession.Subscribe([this] {
        // Must be set before the refresh, or the slots would keep the lobby phrases.
        started = true;
        RefreshChatList();
        ChatLog::SendSystemMessage("chat.gamestarted");
    });
    subs_ += onCharacterDeath.Subscribe(
        [this](const std::string& nickname) { OnCharacterDeath(nickname); });
    subs_ += onCharacterEscape.Subscribe(
        [this](const std::string& nickname) { OnCharacterEscape(nickname); });
    ShowChatList(false);
    RefreshChatList();
}

void ChatView::OnDisable() {
    SetMenuShown(false);
}

void ChatView::OnDestroy() {
    // The handlers capture this view, so they must not outlive it. Disabling only closes the menu;
    // the subscriptions last until here.
    subs_.Clear();
}

}  // namespace hf::network
