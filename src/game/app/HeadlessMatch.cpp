/*
 * Takes an unattended client through one match as a small state machine. The MatchBot does the
 * meeting and reports through its finish callback; from there a LateUpdate system steps the match
 * once a frame through waiting, optional play and lingering until the application quits. Both
 * paths share state_, report_ and the timers, and a failure from either one ends in Fail. The
 * ending line is built from the characters and the room as this client sees them when the session
 * ends.
 */
#include "game/app/HeadlessMatch.h"

#include <algorithm>
#include <iostream>
#include <variant>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/net/NetClient.h"

#include "game/ai/bots/RoomBots.h"
#include "game/app/GameApp.h"
#include "game/core/Engine.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/SessionBase.h"

namespace hf::app {

HeadlessMatch::HeadlessMatch(GameApp& game, HeadlessMatchPlan plan)
    : game_(game), plan_(std::move(plan)) {
    GameObject& go = GameObject::Create("Match Bot");
    game_.application().scenes().DontDestroyOnLoad(go);
    botObject_ = go;
    auto& bot = go.AddComponent<network::MatchBot>();
    bot.plan = plan_.bot;
    bot.manager = game_.network();
    // The callback captures this, so the destructor has to clear it. Success moves on from Meeting
    // only; a call in a later state leaves that state as it is.
    bot.onFinished = [this](bool ok, const std::string& why) {
        if (!ok) {
            Fail(why);
            return;
        }
        if (state_ == State::Meeting)
            state_ = plan_.waitForCharacters ? State::WaitingForCharacters : State::Lingering;
        if (state_ == State::Lingering) {
            // -1 leaves the character count out, since nobody waited for characters on this path.
            report_ = RoomLine(-1);
            lingerLeft_ = plan_.lingerSeconds;
        }
    };
    system_ = game_.application().AddSystem(FramePhase::LateUpdate, 500, "headless match",
                                            [this] { Step(); });
}

// Stops the stepping first, then unhooks the callback. The bot's object is kept across scene loads
// and can outlive this match, and its callback would then reach a dead object.
HeadlessMatch::~HeadlessMatch() {
    system_.Reset();
    if (GameObject* go = botObject_.Get()) {
        if (auto* bot = go->GetComponent<network::MatchBot>())
            bot->onFinished = nullptr;
    }
}

// Example for two players with characters = 2: "MATCH: ROOM den JOINED WITH 2 PLAYERS: Ann, Bob;
// SEES 2 CHARACTERS". A negative count drops the part from the semicolon on.
std::string HeadlessMatch::RoomLine(int characters) const {
    const net::Room* room = game_.network().client().CurrentRoom();
    std::string line = "MATCH: ROOM " + (room ? room->name : plan_.bot.roomName) + " JOINED WITH";
    if (room) {
        line += " " + std::to_string(room->players.size()) + " PLAYERS:";
        bool first = true;
        for (const auto& [actor, p] : room->players) {
            (void)actor;
            line += (first ? " " : ", ") + p.nickName;
            first = false;
        }
    }
    if (characters >= 0)
        line += "; SEES " + std::to_string(characters) + " CHARACTERS";
    return line;
}

std::string DescribeEnding(const net::NetClient& client, bool won) {
    std::vector<std::string> escaped;
    const net::Room* room = client.CurrentRoom();
    for (const player::PlayerCharacter* c : player::PlayerCharacter::AllCharacters(&client)) {
        if (!c->isEnd())
            continue;
        std::string name = c->DisplayName();
        // A bot spawned for a free place goes by its own name everywhere; a player's character
        // by the player's, also while this client lets a bot play it.
        const player::NetworkView* v = c->view();
        // A string in the third instantiation value marks a bot's own character; the size is
        // checked first because shorter data has no index 2.
        const bool spawnedForBot = v != nullptr && v->instantiationData.size() >= 3 &&
                                   std::holds_alternative<std::string>(v->instantiationData[2]);
        if (room != nullptr && !spawnedForBot) {
            // An owner who is no longer in the room keeps the character's display name.
            if (auto it = room->players.find(c->owner()); it != room->players.end())
                name = it->second.nickName;
        }
        escaped.push_back(name);
    }
    // Sorting makes the line independent of the order in which the characters are listed.
    std::sort(escaped.begin(), escaped.end());
    std::string line = std::string("MATCH: ENDED ") + (won ? "WON" : "LOST") + "; ESCAPED:";
    if (escaped.empty())
        line += " NOBODY";
    for (std::size_t i = 0; i < escaped.size(); ++i)
        line += (i == 0 ? " " : ", ") + escaped[i];
    return line;
}

// The first outcome stands: once the match has succeeded or failed, a later failure changes
// neither the state nor the report.
void HeadlessMatch::Fail(const std::string& why) {
    if (Finished())
        return;
    state_ = State::Failed;
    report_ = why.empty() ? "the match failed" : why;
    Log::Error("MATCH: FAILED: " + report_);
    game_.application().Quit();
}

void HeadlessMatch::Step() {
    if (Finished())
        return;
    // Unscaled time keeps the timeouts independent of the game's time scale. The count includes
    // Meeting, so with a timeout of 60 and 20 seconds spent meeting, 40 remain for the characters.
    elapsed_ += game_.application().time.unscaledDeltaTime;
    if (state_ == State::WaitingForCharacters) {
        const int characters = static_cast<int>(
            player::PlayerCharacter::AllCharacters(&game_.network().client()).size());
        // The world must be loaded too: the characters stand in it.
        if (characters >= plan_.bot.players && core::Engine::inGame) {
            report_ = RoomLine(characters);
            if (plan_.playToEnd) {
                // Printed here without setting printed_, so that the ending line still gets its
                // own turn when lingering starts.
                std::cout << report_ << std::endl;
                Log::Info(report_);
                state_ = State::Playing;
                elapsed_ = 0.0f;
                // The state check drops an end event that arrives after a timeout or after a first
                // ending, which would otherwise replace the report.
                endSub_ = session::SessionBase::onEndSession.Subscribe([this](bool won) {
                    if (state_ != State::Playing)
                        return;
                    report_ = DescribeEnding(game_.network().client(), won);
                    state_ = State::Lingering;
                    lingerLeft_ = plan_.lingerSeconds;
                });
            } else {
                state_ = State::Lingering;
                lingerLeft_ = plan_.lingerSeconds;
            }
        } else if (elapsed_ > plan_.bot.timeoutSeconds) {
            Fail(std::string(core::Engine::inGame ? "" : "the map did not load; ") +
                 "timed out waiting for the other players' characters (" +
                 std::to_string(characters) + " of " + std::to_string(plan_.bot.players) +
                 " seen)");
            return;
        }
    }
    if (state_ == State::Playing) {
        net::NetClient& client = game_.network().client();
        // The local character may not exist yet, so this is tried on each step until it does; the
        // flag keeps the takeover to one time.
        if (!tookOver_) {
            if (player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(&client)) {
                tookOver_ = true;
                ai::bots::TakeOverCharacter(*me, ai::bots::StandInName(me->DisplayName()));
            }
        }
        if (elapsed_ > plan_.bot.timeoutSeconds) {
            Fail("timed out before the match ended");
            return;
        }
    }
    // A separate if rather than an else: a state set to Lingering earlier in this step prints its
    // report in the same frame.
    if (state_ == State::Lingering) {
        if (!printed_) {
            printed_ = true;
            std::cout << report_ << std::endl;
            Log::Info(report_);
        }
        // With 2.0 seconds and frames of 0.5, the fourth frame reaches 0 and the fifth goes below
        // it and quits.
        lingerLeft_ -= game_.application().time.unscaledDeltaTime;
        if (lingerLeft_ < 0.0f) {
            state_ = State::Succeeded;
            game_.application().Quit();
        }
    }
}

}  // namespace hf::app
