/*
 * Keeps a short shared chat history and turns chat identifiers into localised lines for it. Player
 * phrases and system messages are first looked up in the chat table, then pass through
 * SendMessage, which trims the history, stores the line and raises onSendMessage with the whole
 * text. Tick counts the seconds since the last line and empties the history through ClearChat.
 */
#include "game/network/ChatLog.h"

#include "engine/core/Log.h"
#include "engine/i18n/Localization.h"

#include "game/core/Engine.h"

namespace hf::network {

std::vector<std::string> ChatLog::chatText;
float ChatLog::chatTime = 0.0f;
Event<std::string> ChatLog::onSendMessage;
const Localization* ChatLog::localization = nullptr;
bool ChatLog::localPlayerIsEnemy = false;

std::string ChatLog::ChatContent() {
    std::string out;
    for (size_t i = 0; i < chatText.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += chatText[i];
    }
    return out;
}

void ChatLog::SendMessage(const std::string& msg, ChatMessageType type) {
    // Players in enemy form do not read the survivors' chat; system lines always pass.
    if (type == ChatMessageType::Chat && localPlayerIsEnemy)
        return;
    // Makes room before adding: with 10 lines stored, one is erased from the front, and the push
    // brings the count back to 10.
    while (chatText.size() > static_cast<size_t>(MAX_LINES - 1))
        chatText.erase(chatText.begin());
    chatText.push_back(msg);
    Log::Info("CHAT: " + msg);
    onSendMessage.Invoke(ChatContent());
    chatTime = 0.0f;
}

std::optional<std::string> ChatLog::LocalizedChatText(std::string_view chatID) {
    if (!localization || chatID.empty())
        return std::nullopt;
    const LocalizedText* entry = localization->Find(chatID, CHAT_TABLE);
    if (!entry)
        return std::nullopt;
    return localization->Resolve(*entry);
}

void ChatLog::SendPlayerChat(const std::string& nickname, std::string_view chatID) {
    std::optional<std::string> text = LocalizedChatText(chatID);
    // An empty text is dropped too, so no line with just a nickname appears.
    if (!text || text->empty())
        return;
    SendMessage("[" + nickname + "] " + *text, ChatMessageType::Chat);
}

void ChatLog::SendSystemMessage(std::string_view chatID, std::optional<std::string> arg) {
    std::optional<std::string> text = LocalizedChatText(chatID);
    if (!text)
        return;
    std::string result = std::move(*text);
    if (arg) {
        static constexpr std::string_view PLACEHOLDER = "{0}";
        // The search resumes after the inserted text: "Ann" put in at 0 makes it go on from 3. An
        // arg that itself contains "{0}" is thus not expanded again, which would never end.
        for (size_t pos = result.find(PLACEHOLDER); pos != std::string::npos;
             pos = result.find(PLACEHOLDER, pos + arg->size())) {
            result.replace(pos, PLACEHOLDER.size(), *arg);
        }
    }
    if (!result.empty())
        SendMessage(result, ChatMessageType::System);
}

bool ChatLog::ValidateChat(std::string& /*msg*/) {
    return true;
}

void ChatLog::ClearChat() {
    chatText.clear();
    onSendMessage.Invoke(std::string());
    chatTime = 0.0f;
}

void ChatLog::Tick(float deltaTime, bool inGame) {
    // Outside a match the timer stands still and the lines stay.
    if (!inGame)
        return;
    if (chatText.empty()) {
        chatTime = 0.0f;
        return;
    }
    chatTime += deltaTime;
    if (chatTime >= MAX_TIME) {
        chatTime = 0.0f;
        ClearChat();
    }
}

}  // namespace hf::network
