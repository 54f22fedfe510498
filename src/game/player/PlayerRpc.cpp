// The character's remote calls bound to their handlers (rights and argument checks come from
// PlayerCalls.h). The abilities' senders and handlers are in abilities/, the items' in
// PlayerInventory.cpp.
#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"

namespace hf::player {

// Ties each call type to the method that applies it on this character. A call sent with
// network::Send needs its line here to reach a handler. Without a view nothing is bound, and the
// RPC methods call their handlers directly.
void PlayerCharacter::RegisterRpcs() {
    NetworkView* v = view();
    if (v == nullptr)
        return;
    using network::Bind;
    using P = PlayerCharacter;
    Bind<calls::ChangeFloor>(*v, *this, &P::HandleChangeFloor);
    // Bound to ReceiveSetHP and not to HandleSetHP, because the decision needs the sender's actor
    // number.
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

// True if the actor owns at least one character in enemy form. The sender is known only by its
// number, so the characters of all peers are searched.
bool PlayerCharacter::SenderIsAttacker(std::int32_t actor) const {
    for (PlayerCharacter* p : Peers()) {
        if (p->owner() == actor && p->isEnemy())
            return true;
    }
    return false;
}

// The owner and the master may send any type; other actors only damage. If actor 2 owns the
// character and actor 1 is the master, a heal from actor 3 is logged and dropped, while damage
// from actor 3 goes on to HandleSetHP, which clamps the total.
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

}  // namespace hf::player
