// The character's remote-call table: argument checks, the master-client check of the
// match-control calls, and the senders and handlers of the abilities and items.
#include <algorithm>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"

#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/player/PlayerHooks.h"

namespace hf::player {

namespace {

// Reads argument i of call as a T; false when it is missing or of another type.
template <class T>
bool Arg(const net::RpcCall& call, std::size_t i, T& out) {
    if (i >= call.args.size())
        return false;
    const T* v = std::get_if<T>(&call.args[i]);
    if (v == nullptr)
        return false;
    out = *v;
    return true;
}

void BadArgs(const net::RpcCall& call) {
    Log::Warning(
        fmt::format("RPC {} from actor {}: unexpected arguments", call.method, call.senderActor));
}

}  // namespace

void PlayerCharacter::RegisterRpcs() {
    NetworkView* v = view();
    if (v == nullptr)
        return;
    Ref<PlayerCharacter> self(this);
    // Wraps a handler so that it never runs on a destroyed character.
    auto on = [&](const char* name,
                  const std::function<void(PlayerCharacter&, const net::RpcCall&)>& fn) {
        v->RegisterRpc(name, [self, fn](const net::RpcCall& call) {
            if (PlayerCharacter* p = self.Get())
                fn(*p, call);
        });
    };
    // The match-control calls are accepted only from the room's master client.
    auto master = [&](const char* name,
                      const std::function<void(PlayerCharacter&, const net::RpcCall&)>& fn) {
        on(name, [fn](PlayerCharacter& p, const net::RpcCall& call) {
            if (!p.SenderIsMaster(call)) {
                Log::Warning(fmt::format("RPC {} ignored: actor {} is not the master client",
                                         call.method, call.senderActor));
                return;
            }
            fn(p, call);
        });
    };

    on(RPC_CHANGE_FLOOR, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t floor = 0;
        bool keep = false;
        if (!Arg(c, 0, floor) || !Arg(c, 1, keep))
            return BadArgs(c);
        p.HandleChangeFloor(floor, keep);
    });
    on(RPC_SET_HP, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t hp = 0;
        int32_t type = 0;
        if (!Arg(c, 0, hp) || !Arg(c, 1, type))
            return BadArgs(c);
        p.HandleSetHP(hp, type);
    });
    master(RPC_SET_ENEMY, [](PlayerCharacter& p, const net::RpcCall&) { p.HandleSetEnemy(); });
    on(RPC_SET_END, [](PlayerCharacter& p, const net::RpcCall&) { p.HandleSetEnd(); });
    on(RPC_SET_READY, [](PlayerCharacter& p, const net::RpcCall&) { p.HandleSetReady(); });
    master(RPC_START_SESSION,
           [](PlayerCharacter& p, const net::RpcCall&) { p.HandleStartSession(); });
    master(RPC_END_SESSION, [](PlayerCharacter& p, const net::RpcCall& c) {
        bool finished = false;
        if (!Arg(c, 0, finished))
            return BadArgs(c);
        p.HandleEndSession(finished);
    });
    master(RPC_RESTART_LEVEL,
           [](PlayerCharacter& p, const net::RpcCall&) { p.HandleRestartLevel(); });
    on(RPC_SET_FLASHLIGHT, [](PlayerCharacter& p, const net::RpcCall& c) {
        bool on = false;
        if (!Arg(c, 0, on))
            return BadArgs(c);
        p.HandleSetFlashlight(on);
    });
    on(RPC_SET_SNEAK, [](PlayerCharacter& p, const net::RpcCall& c) {
        bool on = false;
        if (!Arg(c, 0, on))
            return BadArgs(c);
        p.HandleSetSneak(on);
    });
    on(RPC_SET_HIDE_ID, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t id = -1;
        if (!Arg(c, 0, id))
            return BadArgs(c);
        p.HandleSetHideID(id);
    });
    on(RPC_SET_VAULT_ID, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t id = -1;
        if (!Arg(c, 0, id))
            return BadArgs(c);
        p.HandleSetVaultID(id);
    });
    on(RPC_ATTACK, [](PlayerCharacter& p, const net::RpcCall& c) {
        bool start = false;
        if (!Arg(c, 0, start))
            return BadArgs(c);
        p.HandleAttack(start);
    });
    on(RPC_BASH, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t door = 0;
        if (!Arg(c, 0, door))
            return BadArgs(c);
        p.HandleBash(door);
    });
    on(RPC_SEND_CHAT, [](PlayerCharacter& p, const net::RpcCall& c) {
        std::string id;
        if (!Arg(c, 0, id))
            return BadArgs(c);
        p.HandleSendChat(id);
    });
    on(RPC_PLAY_SOUND, [](PlayerCharacter& p, const net::RpcCall& c) {
        std::string name;
        protocol::Vec3 pos;
        bool is3D = false;
        bool radius = false;
        if (!Arg(c, 0, name) || !Arg(c, 1, pos) || !Arg(c, 2, is3D) || !Arg(c, 3, radius))
            return BadArgs(c);
        p.HandlePlaySound(name, {pos.x, pos.y, pos.z}, is3D, radius);
    });
    on(RPC_INTERACT, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t id = 0;
        protocol::Vec2 pos;
        std::string action;
        if (!Arg(c, 0, id) || !Arg(c, 1, pos) || !Arg(c, 2, action))
            return BadArgs(c);
        p.HandleInteract(id, {pos.x, pos.y}, action);
    });
    on(RPC_USE_ITEM, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t item = 0;
        int32_t object = 0;
        if (!Arg(c, 0, item) || !Arg(c, 1, object))
            return BadArgs(c);
        p.HandleUseItem(item, object);
    });
    on(RPC_DROP_ITEM, [](PlayerCharacter& p, const net::RpcCall& c) {
        int32_t item = 0;
        if (!Arg(c, 0, item))
            return BadArgs(c);
        p.HandleDropItem(item);
    });
}

bool PlayerCharacter::Send(const char* method, const net::ValueList& args, bool buffered) {
    NetworkView* v = view();
    if (v == nullptr)
        return false;
    v->RPC(method, args, buffered);
    return true;
}

void PlayerCharacter::RPCSetFlashlight(bool on) {
    if (!Send(RPC_SET_FLASHLIGHT, net::ValueList{on}, false))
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
    if (!Send(RPC_SET_SNEAK, net::ValueList{on}, false))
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
    if (!Send(RPC_SET_HIDE_ID, net::ValueList{id}, false))
        HandleSetHideID(id);
}

void PlayerCharacter::HandleSetHideID(int id) {
    if (id >= 0)
        lastHidePosition = transform().position().XY();
    mHideID = id < 0 ? -1 : id;
    onHide.Invoke(this, mHideID);
    SetCurrentNearbyObject(currentNearbyObject());
    RefreshMainTransformVisibility();
}

void PlayerCharacter::RPCSetVaultID(int id) {
    if (!Send(RPC_SET_VAULT_ID, net::ValueList{id}, false))
        HandleSetVaultID(id);
}

void PlayerCharacter::HandleSetVaultID(int id) {
    onVault.Invoke(this, id);
}

void PlayerCharacter::RPCAttack(bool start) {
    if (!Send(RPC_ATTACK, net::ValueList{start}, false))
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
    if (!Send(RPC_BASH, net::ValueList{doorID}, false))
        HandleBash(doorID);
}

void PlayerCharacter::HandleBash(int /*doorID*/) {
    if (ParticleSystem* b = bashParticleEffect.Get())
        b->Play();
}

void PlayerCharacter::RPCSendChat(const std::string& chatID) {
    if (!Send(RPC_SEND_CHAT, net::ValueList{chatID}, false))
        HandleSendChat(chatID);
}

void PlayerCharacter::HandleSendChat(const std::string& chatID) {
    if (PlayerHooks::showChat)
        PlayerHooks::showChat(*this, chatID);
}

void PlayerCharacter::RPCPlaySound(const std::string& name, Vec3 position, bool is3D,
                                   bool playRadius) {
    const net::ValueList args{name, protocol::Vec3{position.x, position.y, position.z}, is3D,
                              playRadius};
    if (!Send(RPC_PLAY_SOUND, args, true))
        HandlePlaySound(name, position, is3D, playRadius);
}

void PlayerCharacter::HandlePlaySound(const std::string& name, Vec3 position, bool is3D,
                                      bool playRadius) {
    if (PlayerHooks::playSound)
        PlayerHooks::playSound(name, position, is3D, playRadius);
}

void PlayerCharacter::RPCUseItem(int itemID, int objectID) {
    if (!Send(RPC_USE_ITEM, net::ValueList{itemID, objectID}, false))
        HandleUseItem(itemID, objectID);
}

void PlayerCharacter::HandleUseItem(int itemID, int objectID) {
    onItemUsed.Invoke(this, itemID, objectID);
}

void PlayerCharacter::RPCDropItem(int itemID) {
    if (!Send(RPC_DROP_ITEM, net::ValueList{itemID}, false))
        HandleDropItem(itemID);
}

void PlayerCharacter::HandleDropItem(int itemID) {
    auto it = std::find(inventoryList.begin(), inventoryList.end(), itemID);
    if (it == inventoryList.end())
        return;
    inventoryList.erase(it);
    onInventoryChanged.Invoke(this, inventoryList);
}

}  // namespace hf::player
