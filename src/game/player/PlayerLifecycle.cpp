// Hitpoints, death, the enemy transformation, escape, readiness and the match-control calls.
#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/net/NetClient.h"
#include "engine/render/ParticleSystem.h"

#include "game/audio/AudioManager.h"
#include "game/mapdata/MapRecords.h"
#include "game/network/ChatLog.h"
#include "game/network/ChatView.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/SessionBase.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player {

// ---- properties ----

void PlayerCharacter::SetIsDead(bool v) {
    // HandleSetHP calls this each time the hitpoints are at zero. The early return makes Dead()
    // run once per death instead of once per blow.
    if (v == mIsDead)
        return;
    mIsDead = v;
    if (v)
        Dead();
    RefreshPlayerList();
}

void PlayerCharacter::SetIsEnemy(bool v) {
    // The flag must be set before SetEnemy(), which returns at once while mIsEnemy is false. There
    // is no test for an unchanged value, so each call with true runs the transformation again.
    mIsEnemy = v;
    if (v)
        SetEnemy();
    RefreshPlayerList();
}

void PlayerCharacter::SetIsEnd(bool v) {
    mIsEnd = v;
    if (v)
        RefreshMainTransformVisibility();
    RefreshPlayerList();
}

// ---- hitpoints ----

void PlayerCharacter::RPCSetHP(int x, int type) {
    // x is the new total, not a change. Once this peer's copy is dead it sends neither damage nor
    // healing.
    if (mIsDead)
        return;
    if (NetworkView* v = view())
        network::Send<calls::SetHP>(*v, x, type);
    else
        HandleSetHP(x, type);
}

// Runs on the peer that deals the blow, so the new total comes from that peer's copy: 30 hitpoints
// and a blow of 12 send 18. The camera shakes only if the character belongs to this peer. The
// total may be negative here, because HandleSetHP clamps it.
void PlayerCharacter::ApplyDamage(int amt) {
    if (isMine())
        onCameraShake.Invoke(this, 0.4f, transform().position().XY(), 100.0f);
    RPCSetHP(hitpoints_ - amt, HP_DAMAGE);
}

// Wider than mIsDead: an escaped character counts as dead too. GetInteractorState reports the two
// conditions separately.
bool PlayerCharacter::IsDead() const {
    return mIsDead || mIsEnd;
}

void PlayerCharacter::HandleSetHP(int x, int type) {
    // Senders pass unclamped sums, so the limits are applied here: 10 hitpoints minus 25 arrives
    // as -15 and is stored as 0, and healing stops at MAX_HITPOINTS. The death test below relies
    // on this value. A type other than heal or damage changes the number without effects.
    hitpoints_ = std::clamp(x, 0, MAX_HITPOINTS);
    onChangeHP.Invoke(this, hitpoints_);
    if (type == HP_HEAL) {
        if (ParticleSystem* b = bloodParticleEffect.Get())
            b->Stop();
        onHeal.Invoke(this);
    } else if (type == HP_DAMAGE) {
        // Only the owner asks for the sound, because RPCPlaySound is itself relayed. If every peer
        // asked, one blow would be heard once per peer.
        if (isMine())
            RPCPlaySound("impact", transform().position(), true, false);
        if (ParticleSystem* b = bloodParticleEffect.Get())
            b->Play();
        onDamage.Invoke(this);
    }
    if (hitpoints_ <= 0)
        SetIsDead(true);
}

// Reached through SetIsDead, so mIsDead is already true for every listener. Each peer runs this
// for its own copy, but DropAllItems acts only on the owner's, so each item is dropped by one
// request.
void PlayerCharacter::Dead() {
    onDropAllItems.Invoke(this);
    DropAllItems();
    RefreshMainTransformVisibility();
    onDeath.Invoke(this);
    network::ChatView::onCharacterDeath.Invoke(OwnerNickname());
}

// ---- enemy form ----

void PlayerCharacter::RPCSetEnemy() {
    if (NetworkView* v = view())
        network::Send<calls::SetEnemy>(*v);
    else
        HandleSetEnemy();
}

void PlayerCharacter::SetEnemy() {
    if (!mIsEnemy)
        return;
    onDropAllItems.Invoke(this);
    DropAllItems();
    // The chat and audio flags describe this peer's own player, so another character's
    // transformation must leave them alone.
    if (isMine()) {
        network::ChatLog::localPlayerIsEnemy = true;
        if (audio::AudioManager::main != nullptr)
            audio::AudioManager::main->listenerIsEnemy = true;
    }
    onEnemyTransform.Invoke(this);
}

void PlayerCharacter::HandleSetEnemy() {
    // This comes before the move below: the owner's drop requests take their point from the
    // current position, so the items stay where the survivor stood and not at the spawner.
    SetIsEnemy(true);
    if (isMine()) {
        // Without a versus spawner the character changes form where it stands; the sneak reset and
        // the sound still follow.
        if (const world::EnemySpawner* spawn = FindVersusSpawner()) {
            world::WorldManager::SetFloorIndex(spawn->spawnPointData.floor, false);
            const Vec3 at = spawn->transform().position();
            const Vec3 p = transform().position();
            // Only x and y come from the spawner; the character keeps its own z.
            transform().SetPosition({at.x, at.y, p.z});
        }
        RPCSetSneak(false);
        // Sent after the move, so the sound comes from the new position.
        RPCPlaySound(data.audioSpawn, transform().position(), false, false);
    }
    RefreshMainTransformVisibility();
}

world::ActorState PlayerCharacter::GetActorState() const {
    world::ActorState a;
    a.isPlayer = true;
    a.isLocalPlayer = isMine();
    a.isDead = isDead();
    a.isEnemy = isEnemy();
    a.hasEscaped = isEnd();
    a.hideID = mHideID;
    return a;
}

void PlayerCharacter::RequestFloorChange(int floor, bool keepPosition) {
    // Stairs put the character onto the other end's stairs: it takes them again only once it
    // has had time to step off.
    const double now = Time::Main().time;
    // Only requests that keep the position are held back. A refused one returns before the time is
    // stored, so repeated tries do not prolong the wait, while any accepted request restarts it.
    if (keepPosition && now - lastStairsTime_ < STAIRS_SETTLE)
        return;
    lastStairsTime_ = now;
    RPCChangeFloor(floor, keepPosition);
}

void PlayerCharacter::Escape() {
    RpcEnd();
}

const world::EnemySpawner* PlayerCharacter::FindVersusSpawner() const {
    Application* app = Application::Current();
    if (app == nullptr)
        return nullptr;
    for (world::EnemySpawner* s : app->FindObjectsOfType<world::EnemySpawner>(true)) {
        if (s->spawnPointData.spawnType == mapdata::EnemySpawnPoint::SpawnType::VersusMode)
            return s;
    }
    return nullptr;
}

std::string PlayerCharacter::DisplayName() const {
    return isBot() ? botName : OwnerNickname();
}

// A bot uses its own name. Otherwise the owner is looked up in the current room, and with no
// client, no room or no matching player the name falls back to NetworkManager::playerName().
std::string PlayerCharacter::OwnerNickname() const {
    if (isBot())
        return botName;
    const net::NetClient* c = Client();
    const net::Room* room = c != nullptr ? c->CurrentRoom() : nullptr;
    if (room != nullptr) {
        auto it = room->players.find(owner());
        if (it != room->players.end())
            return it->second.nickName;
    }
    return network::NetworkManager::playerName();
}

// ---- escape ----

void PlayerCharacter::RpcEnd() {
    if (NetworkView* v = view())
        network::Send<calls::SetEnd>(*v);
    else
        HandleSetEnd();
}

void PlayerCharacter::HandleSetEnd() {
    SetIsEnd(true);
    onEnd.Invoke(this);
    network::ChatView::onCharacterEscape.Invoke(OwnerNickname());
}

// ---- readiness ----

void PlayerCharacter::UpdateReady() {
    // okReady marks that the request was made, while isReady_ changes only when the handler runs.
    // Without okReady, every frame between the two would send another request.
    if (!isMine() || isReady_ || okReady)
        return;
    readyTimer += Time::Main().deltaTime;
    if (readyTimer >= READY_DELAY) {
        okReady = true;
        RPCSetReady();
    }
}

void PlayerCharacter::RPCSetReady() {
    if (NetworkView* v = view())
        network::Send<calls::SetReady>(*v);
    else
        HandleSetReady();
}

void PlayerCharacter::HandleSetReady() {
    isReady_ = true;
    onReady.Invoke(this);
}

// ---- session ----

void PlayerCharacter::RPCStartSession() {
    NetworkView* v = view();
    // In a networked game only the master client gets past this point; without a view the call
    // goes on locally.
    if (v != nullptr && !v->IsMasterClient())
        return;
    const bool versus = VersusMode();
    const std::vector<PlayerCharacter*> all = Peers();
    // One character becomes the enemy, so versus mode needs at least one more to play against.
    // This also keeps the random pick below from running on an empty list.
    if (versus && all.size() < 2)
        return;
    if (std::any_of(all.begin(), all.end(), [](PlayerCharacter* p) { return !p->isReady(); }))
        return;
    if (versus) {
        // The pick is used as an index, so the upper bound must be exclusive: with 4 characters it
        // has to be 0 to 3.
        const int pick = Random::Range(0, static_cast<int>(all.size()));
        all[static_cast<std::size_t>(pick)]->RPCSetEnemy();
    }
    // The enemy is requested before the start calls, so the role comes ahead of the session start.
    // Each character gets the start through its own view.
    for (PlayerCharacter* p : all) {
        if (NetworkView* pv = p->view())
            network::Send<calls::StartSession>(*pv);
        else
            p->HandleStartSession();
    }
    if (v != nullptr && v->client != nullptr)
        v->client->SetRoomFlags(false, false);
}

void PlayerCharacter::HandleStartSession() {
    // A repeated start is ignored until HandleEndSession clears the flag.
    if (sessionStarted_)
        return;
    Log::Info("SESSION STARTED");
    sessionStarted_ = true;
    if (session::SessionBase* s = CurrentSession())
        s->StartSession();
    onSessionStart.Invoke(this);
}

void PlayerCharacter::RPCEndSession(bool finishedObjective) {
    NetworkView* v = view();
    if (v == nullptr) {
        HandleEndSession(finishedObjective);
        return;
    }
    // Only the character owned by the master actor sends the end, so the same call on other
    // characters has no effect and the session is not ended once per character.
    if (v->IsMasterActor(owner()))
        network::Send<calls::EndSession>(*v, finishedObjective);
}

void PlayerCharacter::HandleEndSession(bool finishedObjective) {
    if (session::SessionBase* s = CurrentSession())
        s->EndSession(finishedObjective);
    sessionStarted_ = false;
}

void PlayerCharacter::RPCRestartLevel() {
    if (restart)
        return;
    NetworkView* v = view();
    if (v != nullptr && !v->IsMasterActor(owner()))
        return;
    if (v != nullptr)
        network::Send<calls::RestartLevel>(*v);
    // Set before the direct call below, because HandleRestartLevel clears it. In the reverse order
    // it would stay true and block every later restart.
    restart = true;
    if (v == nullptr)
        HandleRestartLevel();
}

void PlayerCharacter::HandleRestartLevel() {
    const std::string scene = "GameScene";
    if (Application* app = Application::Current())
        app->scenes().LoadScene(scene);
    restart = false;
}

}  // namespace hf::player
