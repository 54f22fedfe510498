/*
 * Fills a room's free places with bot-played characters and lets a bot carry on the character of a
 * player who left. Start subscribes to character spawns and room callbacks, then sends characters
 * that already stand through the same OnSpawn. The person's own spawn on the master triggers a
 * single fill, and the bots made there get their controllers in OnSpawn. Leaves and master changes
 * also end in TakeOverCharacter, which attaches a controller only on the peer that controls the
 * character.
 */
#include "game/ai/bots/RoomBots.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/net/NetClient.h"

#include "game/ai/bots/BotController.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldManager.h"

namespace hf::ai::bots {

namespace {

constexpr const char* CHARACTER_TEMPLATE = "PlayerCharacter";
// Side step between bots that share a spawn point (world units).
constexpr float SPAWN_STEP = 0.6f;

}  // namespace

std::string FillBotName(int index) {
    return "Bot " + std::to_string(index);
}

// An empty nickname gives "Player (bot)".
std::string StandInName(const std::string& nickname) {
    return (nickname.empty() ? std::string("Player") : nickname) + " (bot)";
}

BotController* TakeOverCharacter(player::PlayerCharacter& character, const std::string& name,
                                 const BotSkill& skill, std::uint32_t seed) {
    // The name is set before the ownership test, so peers that get null back still show the
    // character as a bot.
    character.botName = name.empty() ? std::string("Bot") : name;
    character.RefreshControl();
    if (!character.isMine())
        return nullptr;
    // A character can be taken over again, as when a new master adopts the room's bots; the
    // running controller then keeps its own skill and seed.
    if (auto* existing = character.GetComponent<BotController>())
        return existing;
    auto& bot = character.gameObject().AddComponent<BotController>();
    bot.skill = skill;
    bot.seed = seed;
    Log::Info("BOT: " + character.botName + " PLAYS ON");
    return &bot;
}

void ReleaseCharacter(player::PlayerCharacter& character, std::int32_t newOwner) {
    if (auto* bot = character.GetComponent<BotController>()) {
        // The controller hands the input back as it goes; the character stops at once.
        if (character.drivenInput == &bot->input())
            character.drivenInput = nullptr;
        Destroy(*bot);
    }
    // Also covers a character without a controller on this peer, or one driven by some other
    // input.
    character.drivenInput = nullptr;
    character.botName.clear();
    if (player::NetworkView* v = character.view())
        v->ownerActor = newOwner;
    character.RefreshControl();
    Log::Info("BOT: CHARACTER RETURNED TO ACTOR " + std::to_string(newOwner));
}

// Looked up afresh on each call unless `client` is set, so the result can turn null once the
// network manager is gone.
net::NetClient* RoomBots::Client() const {
    if (client != nullptr)
        return client;
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm != nullptr ? &nm->client() : nullptr;
}

bool RoomBots::IsMaster() const {
    const net::NetClient* c = Client();
    return c != nullptr && c->InRoom() && !c->OfflineMode() && c->IsMasterClient();
}

std::uint32_t RoomBots::NextSeed() {
    const net::NetClient* c = Client();
    const auto actor = static_cast<std::uint32_t>(c != nullptr ? c->LocalActor() : 0);
    // The counter rises before use, so actor 2 gets 15838 + 104729 + 1 = 120568 first and 225297
    // next; unsigned overflow simply wraps.
    return 7919u * actor + 104729u * ++seeds_ + 1u;
}

void RoomBots::Start() {
    // Settled before any OnSpawn call below, because the fill reads it; without session options no
    // bots are added.
    if (fillBots < 0) {
        const network::NetworkManager* nm = network::NetworkManager::Main();
        const session::SessionOptions* o = nm != nullptr ? nm->sessionOptions() : nullptr;
        fillBots = o != nullptr ? o->fillBots : 0;
    }
    subs_ += player::PlayerCharacter::onCharacterSpawn.Subscribe(
        [this](player::PlayerCharacter* c) { OnSpawn(c); });
    // The room's news straight from its client: the objects it keeps are already the room's
    // when a leave is reported.
    if (net::NetClient* c = Client()) {
        c->AddCallbackTarget(this);
        listening_ = c;
    }
    // Characters that stood before this component did.
    for (player::PlayerCharacter* c : player::PlayerCharacter::AllCharacters(Client()))
        OnSpawn(c);
}

void RoomBots::OnDestroy() {
    subs_.Clear();
    // When the application goes down the network manager (and its client) may already be gone:
    // only a client still reachable is told.
    if (listening_ != nullptr && Client() == listening_)
        listening_->RemoveCallbackTarget(this);
    listening_ = nullptr;
}

void RoomBots::OnSpawn(player::PlayerCharacter* c) {
    // The spawn event is static, so characters of another client can arrive here too.
    if (c == nullptr || c->Client() != Client())
        return;
    if (c->isBot()) {
        // A fill bot spawned by this peer: play it.
        if (c->isMine())
            TakeOverCharacter(*c, c->botName, skill, NextSeed());
        return;
    }
    if (c->isLocalPerson() && IsMaster() && !filled_)
        SpawnFillBots(*c);
}

void RoomBots::SpawnFillBots(const player::PlayerCharacter& person) {
    // Set ahead of the early return, so a later spawn of the person's character never starts a
    // second fill.
    filled_ = true;
    net::NetClient* c = Client();
    const net::Room* room = c != nullptr ? c->CurrentRoom() : nullptr;
    if (room == nullptr || fillBots <= 0)
        return;
    // Every player's place is kept; the bots take the free ones (a room without a limit takes
    // them all).
    int places = fillBots;
    // With 4 places, 2 players and fillBots 3, min(3, 2) leaves 2 bots. The casts to int let an
    // overfull room give a negative count, which skips the loop.
    if (room->maxPlayers > 0)
        places = std::min(
            places, static_cast<int>(room->maxPlayers) - static_cast<int>(room->players.size()));
    std::vector<mapdata::PlayerSpawnPoint> spawns;
    if (const world::WorldManager* wm = world::WorldManager::instance)
        spawns = wm->playerSpawnPoints;
    for (int i = 0; i < places; ++i) {
        Vec3 at = person.transform().position();
        float angle = 0.0f;
        int floor = person.floorIndex;
        if (!spawns.empty()) {
            const auto& sp = spawns[static_cast<std::size_t>(i) % spawns.size()];
            at = {sp.position.x, sp.position.y, sp.position.z};
            angle = sp.angle;
            floor = sp.floor;
        }
        // With two spawn points, bots 0 and 2 share the first and stand 0.6 and 1.8 from it.
        // Counting from one step also keeps a bot off the person's own position when there are no
        // spawn points.
        at.x += SPAWN_STEP * static_cast<float>(i + 1);
        const std::string name = FillBotName(spawned_ + 1);
        if (c->Instantiate(CHARACTER_TEMPLATE, {at.x, at.y, at.z}, 0.0f, 0,
                           {angle, static_cast<int32_t>(floor), name}) == 0)
            break;
        ++spawned_;
        Log::Info("BOT: " + name + " FILLS A PLACE");
    }
}

void RoomBots::PlayerLeft(const net::Player& p) {
    const net::NetClient* client = Client();
    if (client == nullptr)
        return;
    for (player::PlayerCharacter* c : player::PlayerCharacter::AllCharacters(client)) {
        player::NetworkView* v = c->view();
        const net::NetObject* o = v != nullptr ? client->FindObject(v->viewId) : nullptr;
        // The owner may already have changed to the room by now, so the creator is compared as
        // well.
        if (o == nullptr || (v->ownerActor != p.actorNumber && o->creatorActor != p.actorNumber))
            continue;
        // The room kept the character: it is the room's now, and the master plays it on.
        v->SyncOwner();
        // Owner 0 is the room; a character that another actor owns is left alone.
        if (v->ownerActor != 0)
            continue;
        if (c->isEnemy()) {
            c->RefreshControl();
            continue;
        }
        TakeOverCharacter(*c, c->isBot() ? c->botName : StandInName(p.nickName), skill, NextSeed());
    }
}

void RoomBots::MasterChanged() {
    if (IsMaster())
        AdoptRoomBots();
    else {
        for (player::PlayerCharacter* c : player::PlayerCharacter::AllCharacters(Client()))
            c->RefreshControl();
    }
}

void RoomBots::AdoptRoomBots() {
    for (player::PlayerCharacter* c : player::PlayerCharacter::AllCharacters(Client())) {
        // Refreshed before isMine() is asked, so the answer reflects the new master.
        c->RefreshControl();
        if (c->isBot() && c->isMine() && !c->isEnemy())
            TakeOverCharacter(*c, c->botName, skill, NextSeed());
    }
}

}  // namespace hf::ai::bots
