// The in-game chat log: at most ten lines, cleared eight seconds after the last one. The
// network manager exposes it as its static chat state (NetworkManager::SendMessage, ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"

namespace hf {
class Localization;
}

namespace hf::network {

enum class ChatMessageType : int {
    // A player's phrase.
    Chat = 0,
    // A game event.
    System = 1,
    // Defined for the wire; nothing sends it.
    Obituary = 2,
};

// Static chat state and operations; one log per process.
class ChatLog {
public:
    // Capacity of the log.
    static constexpr int MAX_LINES = 10;
    // Seconds after the last line at which the log is cleared.
    static constexpr float MAX_TIME = 8.0f;
    // Localisation table that holds the chat texts.
    static constexpr const char* CHAT_TABLE = "chat";

    // The log, oldest first; never more than MAX_LINES entries.
    static std::vector<std::string> chatText;
    // Seconds since the last line (0 while the log is empty).
    static float chatTime;
    // Raised with the whole log text after every change ("" when cleared).
    static Event<std::string> onSendMessage;

    // The localisation the chat texts come from (not owned); when null, the application's
    // (Engine::main). Without either no chat identifier has a text, so no line is produced.
    static const Localization* localization;
    // True while the local player's character exists and is in enemy form; set by the player
    // module (the character's transformation sets it, the character's removal clears it).
    static bool localPlayerIsEnemy;

    // The lines joined with "\n".
    static std::string ChatContent();
    // Adds one line (players in enemy form drop survivors' phrases); restarts the clear timer.
    static void SendMessage(const std::string& msg, ChatMessageType type);
    // A player's quick-chat phrase: "[" + nickname + "] " + text; nothing for an unknown id.
    static void SendPlayerChat(const std::string& nickname, std::string_view chatID);
    // A game event line; every "{0}" in the text becomes `arg` when it is given.
    static void SendSystemMessage(std::string_view chatID, std::optional<std::string> arg = {});
    // Accepts every message unchanged.
    static bool ValidateChat(std::string& msg);
    // Empties the log and raises onSendMessage("").
    static void ClearChat();
    // Advances the clear timer by `deltaTime` seconds; runs only while a match world is loaded.
    static void Tick(float deltaTime, bool inGame);

    // The text of chat identifier `chatID` in the current language (English when it has none
    // there), or nullopt when no chat text has that name.
    static std::optional<std::string> LocalizedChatText(std::string_view chatID);
};

}  // namespace hf::network
