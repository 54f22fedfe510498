// Bot survivors in a networked room. The master client fills the room's empty places with bots
// it owns and plays; the character of a survivor whose player left stays where it stands, with
// its health and inventory, and a bot of the master plays it on; a returning player takes it
// back. The other peers see the bots as ordinary networked characters that go by a bot's name.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/net/NetTypes.h"

#include "game/ai/bots/BotSkill.h"

namespace hf::net {
class NetClient;
}

namespace hf::player {
class PlayerCharacter;
}

namespace hf::ai::bots {

class BotController;

// Names a filled place's bot: "Bot 1", "Bot 2", ...
std::string FillBotName(int index);
// Names the bot that plays on for a player who left: "Alice (bot)".
std::string StandInName(const std::string& nickname);

// A bot plays `character` from where it stands: every peer shows it by `name`; on the peer that
// controls it (its owner, or the master client for the room's) a BotController drives it with
// `skill` and `seed`, and that controller is returned (an existing one is kept); null on the
// other peers. Its health, inventory and state are untouched.
BotController* TakeOverCharacter(player::PlayerCharacter& character, const std::string& name,
                                 const BotSkill& skill = BotSkill::Medium(),
                                 std::uint32_t seed = 1);
// A person takes `character` back: its bot stops (the character stands still until its new
// owner moves it), the bot's name goes, and actor `newOwner` owns it on this peer.
void ReleaseCharacter(player::PlayerCharacter& character, std::int32_t newOwner);

// Keeps the room's bots on one peer: put it in the match scene. Every peer names the
// characters a bot plays; the master client spawns the fill bots once its own character stands,
// takes over the characters the room keeps for players who left, and a new master takes over
// the room's bots.
class RoomBots : public Component, public net::INetCallbacks {
public:
    // Bot survivors the master adds, at most as many as the room has free places when its
    // character spawns; -1 reads the network manager's session options.
    int fillBots = -1;
    BotSkill skill = BotSkill::Medium();
    // The room client (not owned); null: the network manager's.
    net::NetClient* client = nullptr;

    // Fill bots spawned by this peer so far.
    int spawned() const { return spawned_; }

    // `p` is gone from the room: every character the room kept of theirs goes by a bot's name,
    // and the master plays it on.
    void PlayerLeft(const net::Player& p);
    // The room has a new master: it plays the room's bots (the others let go of them).
    void MasterChanged();

    void Start() override;
    void OnDestroy() override;
    void OnPlayerLeftRoom(const net::Player& p) override { PlayerLeft(p); }
    void OnMasterClientSwitched(const net::Player&) override { MasterChanged(); }

private:
    net::NetClient* Client() const;
    bool IsMaster() const;
    void OnSpawn(player::PlayerCharacter* c);
    void SpawnFillBots(const player::PlayerCharacter& person);
    // Plays every character of the room's that a bot goes by on this peer (new master).
    void AdoptRoomBots();
    std::uint32_t NextSeed();

    // The client this component is a callback target of (null: none).
    net::NetClient* listening_ = nullptr;
    int spawned_ = 0;
    bool filled_ = false;
    std::uint32_t seeds_ = 0;
    SubscriptionSet subs_;
};

}  // namespace hf::ai::bots
