// The character's remote calls bound to their handlers (rights and argument checks come from
// PlayerCalls.h), and the senders and handlers of the abilities and items.
#include <algorithm>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"

#include "game/audio/AudioManager.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"

namespace hf::player {

void PlayerCharacter::RegisterRpcs() {
    NetworkView* v = view();
    if (v == nullptr)
        return;
    using network::Bind;
    using P = PlayerCharacter;
    Bind<calls::ChangeFloor>(*v, *this, &P::HandleChangeFloor);
    Bind<calls::SetHP>(*v, *this, &P::ReceiveSetHP);
    Bind<calls::SetEnemy>(*v, *this, &P::HandleSetEnemy);
    Bind<calls::SetEnd>(*v, *this, &P::HandleSetEnd);
    Bind<calls::SetReady>(*v, *this, &P::HandleSetReady);
    Bind<calls::StartSession>(*v, *this, &P::HandleStartSession);
    Bind<calls::EndSession>(*v, *this, &P::HandleEndSession);
    Bind<calls::RestartLevel>(*v, *this, &P::HandleRestartLevel);
    Bind<calls::SetFlashlight>(*v, *this, &P::HandleSetFlashlight);
    Bind<calls::SetSneak>(*v, *this, &P::HandleSetSneak);
    Bind<calls::SetHideID>(*v, *this, &P::HandleSetHideID);
    Bind<calls::SetVaultID>(*v, *this, &P::HandleSetVaultID);
    Bind<calls::Attack>(*v, *this, &P::HandleAttack);
    Bind<calls::Bash>(*v, *this, &P::HandleBash);
    Bind<calls::SendChat>(*v, *this, &P::HandleSendChat);
    Bind<calls::PlaySound>(*v, *this, &P::HandlePlaySound);
    Bind<calls::Interact>(*v, *this, &P::HandleInteract);
    Bind<calls::UseItem>(*v, *this, &P::HandleUseItem);
    Bind<calls::DropItem>(*v, *this, &P::HandleDropItem);
}

bool PlayerCharacter::SenderIsAttacker(std::int32_t actor) const {
    for (PlayerCharacter* p : Peers()) {
        if (p->owner() == actor && p->isEnemy())
            return true;
    }
    return false;
}

void PlayerCharacter::ReceiveSetHP(std::int32_t sender, int x, int type) {
    const NetworkView* v = view();
    const bool trusted = v == nullptr || v->IsOwnerActor(sender) || v->IsMasterActor(sender);
    if (!trusted && type != HP_DAMAGE) {
        Log::Warning(fmt::format("RPC {} from actor {} dropped: an attacker may only deal damage",
                                 RPC_SET_HP, sender));
        return;
    }
    HandleSetHP(x, type);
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
    isFlashlightOn = on;
    if (GameObject* f = flashlightTransform.Get(); f && f->activeSelf() != on)
        f->SetActive(on);
    onFlashlightToggle.Invoke(this, on);
}

void PlayerCharacter::RPCSetSneak(bool on) {
    if (NetworkView* v = view())
        network::Send<calls::SetSneak>(*v, on);
    else
        HandleSetSneak(on);
}

void PlayerCharacter::HandleSetSneak(bool on) {
    // The enemy form cannot sneak.
    if (mIsEnemy)
        on = false;
    isSneaking = on;
    onSneak.Invoke(this, on);
    RefreshMainTransformVisibility();
}

void PlayerCharacter::RPCSetHideID(int id) {
    if (NetworkView* v = view())
        network::Send<calls::SetHideID>(*v, id);
    else
        HandleSetHideID(id);
}

void PlayerCharacter::HandleSetHideID(int id) {
    mHideID = id < 0 ? -1 : id;
    RefreshMainTransformVisibility();
    RefreshPlayerList();
    if (isMine()) {
        RPCSetFlashlight(false);
        const Vec3 at = transform().position();
        if (mHideID == -1) {
            transform().SetPosition({lastHidePosition.x, lastHidePosition.y, at.z});
        } else {
            auto* spot = dynamic_cast<InteractiveObjectBase*>(FindProp(mHideID));
            if (spot == nullptr) {
                SetCurrentNearbyObject(currentNearbyObject());
                return;
            }
            lastHidePosition = at.XY();
            const Vec3 s = spot->transform().position();
            transform().SetPosition({s.x, s.y, at.z});
        }
        audio::AudioManager::Play(mHideID == -1 ? "hide-out" : "hide-in", Position2D(), true,
                                  false);
    }
    onHide.Invoke(this, mHideID);
    SetCurrentNearbyObject(currentNearbyObject());
}

void PlayerCharacter::RPCSetVaultID(int id) {
    if (NetworkView* v = view())
        network::Send<calls::SetVaultID>(*v, id);
    else
        HandleSetVaultID(id);
}

void PlayerCharacter::HandleSetVaultID(int id) {
    onVault.Invoke(this, id);
    // No animation times the vault yet: it starts now and ends after VAULT_DURATION.
    StartVault();
}

void PlayerCharacter::RPCAttack(bool start) {
    if (NetworkView* v = view())
        network::Send<calls::Attack>(*v, start);
    else
        HandleAttack(start);
}

void PlayerCharacter::HandleAttack(bool start) {
    attacking = start;
    if (start)
        onAttackStart.Invoke(this);
    else
        onAttackEnd.Invoke(this);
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

void PlayerCharacter::RPCSendChat(const std::string& chatID) {
    if (NetworkView* v = view())
        network::Send<calls::SendChat>(*v, chatID);
    else
        HandleSendChat(chatID);
}

void PlayerCharacter::HandleSendChat(const std::string& chatID) {
    network::NetworkManager::SendPlayerChat(OwnerNickname(), chatID);
}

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
