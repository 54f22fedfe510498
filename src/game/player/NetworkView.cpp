/*
 * Ties the room service's objects to game objects and routes calls and state to them.
 * NetworkObjects builds an object when the client announces it, and records its view by id in
 * views_. A call sent with RPC goes to the client; calls that arrive enter at OnRpc, which finds
 * the view and lets Dispatch run the handler registered under that name. A view with a null client
 * is local: its ownership questions answer true and its calls run at once. Entries in views_ can
 * outlive their objects, so each use tests the reference first.
 */
#include "game/player/NetworkView.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/net/NetClient.h"

namespace hf::player {

bool NetworkView::IsMine() const {
    if (client == nullptr || client->OfflineMode())
        return true;
    // Owner 0 marks a room object, which the master client controls. A view owned by actor 3 is
    // mine only on actor 3.
    return ownerActor != 0 ? ownerActor == client->LocalActor() : client->IsMasterClient();
}

void NetworkView::SyncOwner() {
    if (client == nullptr)
        return;
    // Without a record the last known owner stays in place.
    if (const net::NetObject* o = client->FindObject(viewId))
        ownerActor = o->ownerActor;
}

bool NetworkView::IsMasterActor(std::int32_t actor) const {
    if (client == nullptr || client->OfflineMode())
        return true;
    const net::Room* room = client->CurrentRoom();
    return room != nullptr && room->masterClientId == actor;
}

bool NetworkView::IsOwnerActor(std::int32_t actor) const {
    if (client == nullptr || client->OfflineMode())
        return true;
    return ownerActor != 0 ? actor == ownerActor : IsMasterActor(actor);
}

bool NetworkView::IsMasterClient() const {
    return client == nullptr || client->IsMasterClient();
}

std::int32_t NetworkView::LocalActor() const {
    return client == nullptr ? 0 : client->LocalActor();
}

bool NetworkView::RPC(const std::string& method, const net::ValueList& args, bool buffered) {
    if (client == nullptr) {
        // The handler has run by the time RPC returns. The result is true even when no handler is
        // registered, because Dispatch only logs that.
        Dispatch(net::RpcCall{0, viewId, method, args});
        return true;
    }
    return client->Rpc(viewId, method, args, buffered);
}

void NetworkView::RegisterRpc(const std::string& method, RpcHandler handler) {
    handlers_[method] = std::move(handler);
}

void NetworkView::Dispatch(const net::RpcCall& call) {
    auto it = handlers_.find(call.method);
    if (it == handlers_.end()) {
        Log::Warning(fmt::format("RPC {} on view {} has no handler", call.method, viewId));
        return;
    }
    // Keep a copy: the handler may replace itself or destroy the object.
    RpcHandler run = it->second;
    run(call);
}

NetworkObjects::NetworkObjects(net::NetClient& client, const TemplateLibrary& templates)
    : client_(client), templates_(templates) {}

NetworkObjects::~NetworkObjects() {
    // Objects that outlive this binding no longer talk through the client.
    for (auto& [id, ref] : views_) {
        // With the client cleared, the view counts as mine and runs its calls locally, instead of
        // reaching a client that may be gone.
        if (NetworkView* v = ref.Get())
            v->client = nullptr;
    }
}

NetworkView* NetworkObjects::Find(std::uint32_t viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.Get();
}

std::size_t NetworkObjects::Count() const {
    std::size_t n = 0;
    for (const auto& [id, ref] : views_)
        n += ref ? 1 : 0;
    return n;
}

void NetworkObjects::DestroyAll() {
    for (auto& [id, ref] : views_) {
        client_.SetStateObserver(id, nullptr);
        if (NetworkView* v = ref.Get())
            Destroy(v->gameObject());
    }
    views_.clear();
}

void NetworkObjects::OnInstantiate(const net::NetObject& o) {
    // A repeated announcement of a live object is ignored. If the object has died but its entry
    // remains, it is built again and the entry replaced.
    if (Find(o.viewId) != nullptr)
        return;
    GameObject* go = nullptr;
    try {
        go = &templates_.Instantiate(o.prefabName, Vec3{o.position.x, o.position.y, o.position.z},
                                     o.rotation);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("NETWORK INSTANTIATE FAILED: {} - {}", o.prefabName, e.what()));
        return;
    }
    NetworkView* view = go->GetComponent<NetworkView>();
    if (view == nullptr)
        view = &go->AddComponent<NetworkView>();
    // PlayerCharacter::Start reads instantiationData and asks who controls the view, so these
    // fields have to be filled before it runs.
    view->viewId = o.viewId;
    view->ownerActor = o.ownerActor;
    view->instantiationData = o.instantiationData;
    view->client = &client_;
    views_[o.viewId] = Ref<NetworkView>(view);
    Ref<NetworkView> ref(view);
    // The lambda holds a Ref, so state that arrives after the view is gone is dropped. It looks up
    // observer at each call, so an observer set or replaced later is used too.
    client_.SetStateObserver(o.viewId, [ref](net::StateStream& s) {
        if (NetworkView* v = ref.Get(); v && v->observer)
            v->observer(s);
    });
}

void NetworkObjects::OnDestroyObject(const net::NetObject& o) {
    auto it = views_.find(o.viewId);
    if (it == views_.end())
        return;
    // The entry is erased last because the iterator still supplies the view to destroy.
    client_.SetStateObserver(o.viewId, nullptr);
    if (NetworkView* v = it->second.Get())
        Destroy(v->gameObject());
    views_.erase(it);
}

void NetworkObjects::OnPlayerLeftRoom(const net::Player& player) {
    // Objects of the leaver that the room kept are the room's now.
    for (auto& [id, ref] : views_) {
        // SyncOwner copies the client's record; if that now says 0, control passes to the master
        // client.
        if (NetworkView* v = ref.Get(); v && v->ownerActor == player.actorNumber)
            v->SyncOwner();
    }
}

void NetworkObjects::OnRpc(const net::RpcCall& call) {
    // Calls for an unknown or destroyed view are dropped without a log entry.
    if (NetworkView* v = Find(call.viewId))
        v->Dispatch(call);
}

}  // namespace hf::player
