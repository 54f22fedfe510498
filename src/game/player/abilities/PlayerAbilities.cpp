// The character's abilities: the flashlight and its charge, sneaking, hiding, vaulting, the enemy
// form's attack and its blows, quick chat and one-shot sounds. Each is
// requested on the owning peer and applied on every peer by the character's remote call; the
// continuous parts (charge, attack timer) run on the owning peer. The vault's motion and the
// vent's teleport are in PlayerMotion.cpp.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"

#include "game/audio/AudioManager.h"
#include "game/network/ChatLog.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"

namespace hf::player {

namespace {

void SetActive(const Ref<GameObject>& go, bool active) {
    if (GameObject* g = go.Get(); g && g->activeSelf() != active)
        g->SetActive(active);
}

}  // namespace

void PlayerCharacter::PlaceRoot(Vec2 p) {
    const float z = transform().position().z;
    transform().SetPosition({p.x, p.y, z});
    if (Rigidbody2D* rb = rigidbodyComponent.Get())
        rb->SetPosition(p);
}

// ---- flashlight ----

void PlayerCharacter::ToggleFlashlight() {
    if (!isMine() || mIsEnemy || mIsDead || mIsEnd || mHideID != -1)
        return;
    RPCSetFlashlight(!isFlashlightOn);
}

void PlayerCharacter::RPCSetFlashlight(bool on) {
    if (NetworkView* v = view())
        network::Send<calls::SetFlashlight>(*v, on);
    else
        HandleSetFlashlight(on);
}

void PlayerCharacter::HandleSetFlashlight(bool on) {
    // The enemy form and an escaped character have no flashlight.
    if (mIsEnemy || mIsEnd)
        on = false;
    if (isMine() && on != isFlashlightOn)
        audio::AudioManager::Play("flashlight-toggle", Position2D(), false, false);
    isFlashlightOn = on;
    SetActive(flashlightTransform, on);
    onFlashlightToggle.Invoke(this, on);
}

void PlayerCharacter::UpdateFlashlight() {
    if (!isMine() || mIsEnemy || mIsEnd)
        return;
    const float dt = Time::Main().deltaTime;
    if (isFlashlightOn) {
        flashlightAmount -= dt;
        if (flashlightAmount <= 0.0f) {
            // Off at once, so the next frames recharge and no second "off" is sent.
            isFlashlightOn = false;
            RPCSetFlashlight(false);
        }
    } else {
        flashlightAmount += dt;
    }
    flashlightAmount = std::clamp(flashlightAmount, 0.0f, std::max(0.0f, data.flashlightAmount));
}

// ---- sneaking ----

void PlayerCharacter::ToggleSneak() {
    if (!isMine() || mIsEnemy || mIsDead || mIsEnd)
        return;
    RPCSetSneak(!isSneaking);
}

void PlayerCharacter::RPCSetSneak(bool on) {
    if (NetworkView* v = view())
        network::Send<calls::SetSneak>(*v, on);
    else
        HandleSetSneak(on);
}

void PlayerCharacter::HandleSetSneak(bool on) {
    // The enemy form cannot sneak.
    isSneaking = on && !mIsEnemy;
    onSneak.Invoke(this, isSneaking);
    RefreshMainTransformVisibility();
}

// ---- hiding ----

void PlayerCharacter::RPCSetHideID(int id) {
    // A spot that this peer does not know would leave the character hidden with no way back.
    if (id >= 0 && dynamic_cast<InteractiveObjectBase*>(FindProp(id)) == nullptr) {
        Log::Warning(fmt::format("HIDE: no interactive object with id {}", id));
        return;
    }
    if (NetworkView* v = view())
        network::Send<calls::SetHideID>(*v, id);
    else
        HandleSetHideID(id);
}

void PlayerCharacter::HandleSetHideID(int id) {
    const int x = id < 0 ? -1 : id;
    InteractiveObjectBase* spot =
        x >= 0 ? dynamic_cast<InteractiveObjectBase*>(FindProp(x)) : nullptr;
    if (x >= 0 && spot == nullptr) {
        Log::Warning(fmt::format("HIDE: no interactive object with id {}; not hidden", x));
        return;
    }
    // Leaving while not hidden (a repeated request) must not move the character back to an old
    // entry point.
    if (x == -1 && mHideID == -1)
        return;
    mHideID = x;
    RefreshMainTransformVisibility();
    RefreshPlayerList();
    if (isMine()) {
        RPCSetFlashlight(false);
        if (x == -1) {
            PlaceRoot(lastHidePosition);
        } else {
            lastHidePosition = Position2D();
            PlaceRoot(spot->transform().position().XY());
        }
        audio::AudioManager::Play(x == -1 ? "hide-out" : "hide-in", Position2D(), true, false);
        onHide.Invoke(this, mHideID);
    }
    SetCurrentNearbyObject(currentNearbyObject());
}

// ---- vaulting (the motion is in PlayerMotion.cpp) ----

void PlayerCharacter::RPCSetVaultID(int id) {
    if (NetworkView* v = view())
        network::Send<calls::SetVaultID>(*v, id);
    else
        HandleSetVaultID(id);
}

void PlayerCharacter::HandleSetVaultID(int /*id*/) {
    if (mIsDead || mIsEnd || isVaulting)
        return;
    // The second argument carries nothing.
    onVault.Invoke(this, -1);
    // No clip times the vault: it starts now and ends after VAULT_DURATION.
    StartVault();
}

// ---- attack ----

void PlayerCharacter::Attack() {
    if (!isMine() || !mIsEnemy || attacking || attackPending || mIsDead || mIsEnd)
        return;
    attackPending = true;
    RPCAttack(true);
}

void PlayerCharacter::RPCAttack(bool start) {
    if (NetworkView* v = view())
        network::Send<calls::Attack>(*v, start);
    else
        HandleAttack(start);
}

void PlayerCharacter::HandleAttack(bool start) {
    attacking = start;
    if (start) {
        audio::AudioManager::Play(data.audioAttack, Position2D(), true, false);
        onAttackStart.Invoke(this);
    } else {
        onAttackEnd.Invoke(this);
    }
    if (isMine()) {
        attackPending = false;
        RefreshMainTransformVisibility();
        currentFrame_ = data.attackSpeed;
        if (Rigidbody2D* rb = rigidbodyComponent.Get())
            rb->SetVelocity(Vec2::Zero());
    }
}

void PlayerCharacter::UpdateAttack() {
    if (!isMine() || !mIsEnemy || !attacking)
        return;
    currentFrame_ -= Time::Main().deltaTime;
    if (currentFrame_ <= 0.0f) {
        attacking = false;
        currentFrame_ = 0.0f;
        RPCAttack(false);
    }
}

int PlayerCharacter::RollAttackDamage() const {
    const int lo = data.minAttackDamage;
    const int hi = data.maxAttackDamage;
    if (hi <= lo + 1)
        return lo;
    return Random::Range(lo, hi);
}

void PlayerCharacter::CheckDamage(interaction::IEnemyTargetable& target) {
    if (auto* door = dynamic_cast<props::Door*>(&target)) {
        Log::Info("BASH DOOR");
        RpcBashDoor(door->ID());
        return;
    }
    if (auto* p = dynamic_cast<PlayerCharacter*>(&target); p != nullptr && p != this)
        p->ApplyDamage(RollAttackDamage());
}

void PlayerCharacter::RpcBashDoor(int doorID) {
    if (NetworkView* v = view())
        network::Send<calls::Bash>(*v, doorID);
    else
        HandleBash(doorID);
}

void PlayerCharacter::HandleBash(int doorID) {
    // Only the monster batters doors: a survivor's blow is refused.
    if (!mIsEnemy) {
        Log::Warning(fmt::format("RPC {} on door {} dropped: the sender is not in enemy form",
                                 RPC_BASH, doorID));
        return;
    }
    auto* door = dynamic_cast<props::Door*>(FindProp(doorID));
    if (door == nullptr)
        return;
    if (!door->isDestroyed() && door->interactable()) {
        if (ParticleSystem* b = bashParticleEffect.Get())
            b->Play();
    }
    door->Bash(this);
}

// ---- chat ----

void PlayerCharacter::RPCSendChat(const std::string& chatID) {
    if (!isMine())
        return;
    std::string msg = chatID;
    if (!network::ChatLog::ValidateChat(msg))
        return;
    if (NetworkView* v = view())
        network::Send<calls::SendChat>(*v, msg);
    else
        HandleSendChat(msg);
}

void PlayerCharacter::HandleSendChat(const std::string& chatID) {
    network::NetworkManager::SendPlayerChat(OwnerNickname(), chatID);
}

// ---- sounds ----

void PlayerCharacter::RPCPlaySound(const std::string& name, Vec3 position, bool is3D,
                                   bool playRadius) {
    if (NetworkView* v = view())
        network::Send<calls::PlaySound>(*v, name, position, is3D, playRadius);
    else
        HandlePlaySound(name, position, is3D, playRadius);
}

void PlayerCharacter::HandlePlaySound(const std::string& name, Vec3 position, bool is3D,
                                      bool playRadius) {
    audio::AudioManager::Play(name, position.XY(), is3D, playRadius);
    onPlaySound.Invoke(this, name, position, is3D, playRadius);
}

}  // namespace hf::player
