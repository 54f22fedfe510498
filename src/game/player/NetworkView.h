// The network view of a networked object: its view id, owner and instantiation data, remote
// calls sent through the room service and dispatched to named handlers, and its streamed state.
// NetworkObjects turns the service's instantiation messages into template objects carrying one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/net/NetTypes.h"
#include "engine/net/StateStream.h"

namespace hf {
class TemplateLibrary;
namespace net {
class NetClient;
}
}  // namespace hf

namespace hf::player {

// A remote-call handler: the call as every peer receives it (sender stamped by the server).
using RpcHandler = std::function<void(const net::RpcCall&)>;

class NetworkView : public Component {
public:
    // Allocated by the room service; 0 for a local object that was never networked.
    std::uint32_t viewId = 0;
    // The owning participant's actor number; 0 for a room object or a local object.
    std::int32_t ownerActor = 0;
    // The values the creator passed to the instantiation (empty when none).
    net::ValueList instantiationData;
    // The client the view talks through (not owned); null for a local object, which then
    // counts as mine and runs its calls at once.
    net::NetClient* client = nullptr;

    // True when this peer controls the view (always offline or without a client).
    bool IsMine() const;
    // True when the room's master client is actor (always offline or without a client).
    bool IsMasterActor(std::int32_t actor) const;
    // True when actor owns the view: its owner, or the master client for a room object (always
    // offline or without a client).
    bool IsOwnerActor(std::int32_t actor) const;
    // True when this peer is the room's master client (always offline or without a client).
    bool IsMasterClient() const;
    // Takes the owner the room client records for the view now (a room that keeps a leaver's
    // objects makes them room objects); nothing without a client or a record.
    void SyncOwner();
    // The local actor number (0 without a client).
    std::int32_t LocalActor() const;

    // Sends `method` to every peer including this one, through the server; `buffered` keeps the
    // call for later joiners. Without a client the call runs here at once. False when it could
    // not be sent.
    bool RPC(const std::string& method, const net::ValueList& args, bool buffered = false);
    // Registers the handler of a call name (exact match, as sent); replaces an older one.
    void RegisterRpc(const std::string& method, RpcHandler handler);
    // Runs the handler of call.method; unknown names are logged and dropped.
    void Dispatch(const net::RpcCall& call);

    // Writes (controlling peer) or reads (others) the streamed state; set by the object's owner
    // component.
    std::function<void(net::StateStream&)> observer;

private:
    std::map<std::string, RpcHandler> handlers_;
};

// Binds the room service's networked objects to template objects: every OnInstantiate builds
// the named template with a NetworkView, calls go to the view's handlers, state to its
// observer, and OnDestroyObject / leaving the room destroys the objects. Register it as a
// callback target of the client while objects should be created.
class NetworkObjects : public net::INetCallbacks {
public:
    // client and templates are not owned and must outlive this object.
    NetworkObjects(net::NetClient& client, const TemplateLibrary& templates);
    ~NetworkObjects() override;
    NetworkObjects(const NetworkObjects&) = delete;
    NetworkObjects& operator=(const NetworkObjects&) = delete;

    // The view with this id, or null.
    NetworkView* Find(std::uint32_t viewId) const;
    // Number of live networked objects.
    std::size_t Count() const;
    // Destroys every networked object made here.
    void DestroyAll();

    void OnInstantiate(const net::NetObject& o) override;
    void OnDestroyObject(const net::NetObject& o) override;
    void OnRpc(const net::RpcCall& call) override;
    void OnPlayerLeftRoom(const net::Player& player) override;
    void OnLeftRoom() override { DestroyAll(); }
    void OnDisconnected(net::DisconnectCause) override { DestroyAll(); }

private:
    net::NetClient& client_;
    const TemplateLibrary& templates_;
    std::map<std::uint32_t, Ref<NetworkView>> views_;
};

}  // namespace hf::player
