// A headless client's match: a MatchBot hosts or joins a room, then the client waits until it
// sees every player's character, reports one line and stops the application.
#pragma once

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/network/MatchBot.h"

namespace hf::net {
class NetClient;
}

namespace hf::app {

class GameApp;

struct HeadlessMatchPlan {
    network::MatchBotPlan bot;
    // After meeting, wait for the loaded world and every player's character (false: meeting in
    // the room is enough).
    bool waitForCharacters = true;
    // Seconds to stay in the room after success, so the others see this client too.
    float lingerSeconds = 2.0f;
    // Once every character stands, a bot plays this client's character until the match ends
    // (the bot's timeout counts again from then); the report then says how it ended.
    bool playToEnd = false;
};

// How a match ended as `client`'s peer saw it: "MATCH: ENDED WON; ESCAPED: Alice, Bob" (or
// LOST, and "NOBODY"), the escaped survivors by their players' nicknames in name order (a bot
// that fills a place by its own name).
std::string DescribeEnding(const net::NetClient& client, bool won);

class HeadlessMatch {
public:
    // Starts the bot on the game's persistent object; the application quits when it is done.
    HeadlessMatch(GameApp& game, HeadlessMatchPlan plan);
    ~HeadlessMatch();
    HeadlessMatch(const HeadlessMatch&) = delete;
    HeadlessMatch& operator=(const HeadlessMatch&) = delete;

    bool Finished() const { return state_ == State::Succeeded || state_ == State::Failed; }
    bool Succeeded() const { return state_ == State::Succeeded; }
    // The line reported on success ("" before), or why the match failed.
    const std::string& Report() const { return report_; }

private:
    enum class State { Meeting, WaitingForCharacters, Playing, Lingering, Succeeded, Failed };
    void Step();
    void Fail(const std::string& why);
    std::string RoomLine(int characters) const;

    GameApp& game_;
    HeadlessMatchPlan plan_;
    State state_ = State::Meeting;
    std::string report_;
    float elapsed_ = 0.0f;  // application seconds since the start
    float lingerLeft_ = 0.0f;
    bool printed_ = false;  // the success line went to stdout
    Ref<GameObject> botObject_;
    Subscription system_;
    Subscription endSub_;
    bool tookOver_ = false;
};

}  // namespace hf::app
