// The HUD's chat: shows the chat log, writes system lines for game events, and offers the
// quick-chat menu of localised phrases. The HUD draws it from these fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {
class GameObject;
}

namespace hf::network {

class ChatView;

// One entry of the quick-chat menu.
class QuickChatItem {
public:
    // The phrase's chat identifier; empty for an unused slot.
    std::string chatID;
    // The button can be pressed (a phrase is set).
    bool interactable = false;
    // The label is shown.
    bool labelVisible = false;
    // The phrase's text in the current language.
    std::string label;

    // Sets the phrase (nullopt or "" leaves the slot unused) and the view a click goes to.
    void SetData(ChatView* chatView, const std::optional<std::string>& id);
    // Sends the phrase and hides the menu; nothing for an unused slot.
    void Click();

private:
    ChatView* view_ = nullptr;  // the view that owns this slot
};

class ChatView : public Component {
public:
    static constexpr int DEFAULT_SLOTS = 8;

    // The text shown: the chat log.
    std::string chatText;
    // The HUD inventory panel, hidden when the menu opens (weak; may be unset).
    Ref<GameObject> inventoryPanel;
    // The quick-chat menu's panel (weak; may be unset).
    Ref<GameObject> chatListPanel;
    // The menu's entry slots, in order.
    std::vector<QuickChatItem> quickChatItems = std::vector<QuickChatItem>(DEFAULT_SLOTS);
    // Phrases for the host before the start, for other players before the start, and for
    // everybody during the game (chat identifiers).
    std::vector<std::string> chatListReadyHost;
    std::vector<std::string> chatListReady;
    std::vector<std::string> chatListIngame;
    // The match has started.
    bool started = false;
    // The local client is the master client.
    bool isMaster = false;

    // A phrase to send: the local player's character subscribes while it exists and sends it
    // (RPCSendChat).
    static Event<const std::string&> onChatPhrase;
    // A character died / escaped, with its owner's nickname: raised by the player module on
    // every peer; every view writes its system line.
    static Event<const std::string&> onCharacterDeath;
    static Event<const std::string&> onCharacterEscape;

    ChatView();

    // Shows the menu when `show` is true and it is hidden now (hiding the inventory panel);
    // any other call hides it.
    void ShowChatList(bool show);
    // Whether the menu is shown.
    bool IsChatListShown() const { return chatListShown_; }
    // Fills the slots from the phrase list for the current state.
    void RefreshChatList();
    // Sends a phrase through the local player's character, when it exists.
    void SendChatMessage(const std::string& id);

    // A character died / escaped: a system line with its owner's name (one of five texts).
    void OnCharacterDeath(const std::string& ownerNickname);
    void OnCharacterEscape(const std::string& ownerNickname);

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void SetMenuShown(bool shown);

    bool chatListShown_ = false;
    // Alive while the view exists (empty in offline mode).
    SubscriptionSet subs_;
};

}  // namespace hf::network
