// Remote calls declared once. A call is a row of a table:
//   X(Id, "_WireName", Right, Delivery, argument types...)
// and HF_DECLARE_REMOTE_CALL turns the row into a type (calls::Id) that carries the wire name,
// who may send it, its delivery and its argument types. The sender (Send<calls::Id>) and the
// checked receiving handler (Bind<calls::Id>) both come from that type, so a call can never be
// written with one argument list and read with another.
//
// Adding a call is one row in the owner's table (the character's is in game/player/PlayerCalls.h):
//   X(Interact, "_Interact", OwnerOnly, All, int, Vec2, std::string)
// then `network::Send<calls::Interact>(view, id, pos, action)` on the sending side and
// `network::Bind<calls::Interact>(view, object, &T::HandleInteract)` once per object. The view
// type is the object's network view (any type with RPC, RegisterRpc, IsMasterActor and
// IsOwnerActor, see NetworkView).
//
// A received call is dropped, with one warning line, when its arguments do not match the row
// (count or types) or when its sender lacks the row's right. Rights:
//   Anyone         any peer of the room
//   MasterOnly     the room's master client
//   OwnerOnly      the owner of the object the call targets (the master client for room objects)
//   OwnerOrMaster  either of the two
//   Attacker       owner or master, or any peer whose own actor the target reports as an
//                  attacker (T::SenderIsAttacker(actor)); the handler gets the sender to tell
//                  which one sent it
// Offline and for objects without a room client every right holds (this peer is everyone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/net/NetTypes.h"

namespace hf::network {

// Who may send a call (see the table at the top of this file).
enum class CallRight { Anyone, MasterOnly, OwnerOnly, OwnerOrMaster, Attacker };

// How the server relays a call: to every peer of the room including the sender, in relay order;
// AllBuffered also keeps it for peers that join later.
enum class Delivery { All, AllBuffered };

const char* RightName(CallRight r);

// "(int, bool)": the wire types of a list of values or of a row's arguments, for warnings.
std::string DescribeTypes(const net::ValueList& values);
std::string DescribeTypes(std::initializer_list<protocol::ValueType> types);

// The wire form of one argument type: Encode into a protocol value, Decode with an exact type
// check (an int never reads a float).
template <class T>
struct WireArg;

template <>
struct WireArg<int> {
    static constexpr protocol::ValueType TYPE = protocol::ValueType::Int;
    static net::Value Encode(int v) { return static_cast<std::int32_t>(v); }
    static bool Decode(const net::Value& v, int& out) {
        const auto* p = std::get_if<std::int32_t>(&v);
        return p != nullptr && (out = *p, true);
    }
};
template <>
struct WireArg<bool> {
    static constexpr protocol::ValueType TYPE = protocol::ValueType::Bool;
    static net::Value Encode(bool v) { return v; }
    static bool Decode(const net::Value& v, bool& out) {
        const auto* p = std::get_if<bool>(&v);
        return p != nullptr && (out = *p, true);
    }
};
template <>
struct WireArg<float> {
    static constexpr protocol::ValueType TYPE = protocol::ValueType::Float;
    static net::Value Encode(float v) { return v; }
    static bool Decode(const net::Value& v, float& out) {
        const auto* p = std::get_if<float>(&v);
        return p != nullptr && (out = *p, true);
    }
};
template <>
struct WireArg<std::string> {
    static constexpr protocol::ValueType TYPE = protocol::ValueType::String;
    static net::Value Encode(const std::string& v) { return v; }
    static bool Decode(const net::Value& v, std::string& out) {
        const auto* p = std::get_if<std::string>(&v);
        return p != nullptr && (out = *p, true);
    }
};
template <>
struct WireArg<Vec2> {
    static constexpr protocol::ValueType TYPE = protocol::ValueType::Vector2;
    static net::Value Encode(Vec2 v) { return protocol::Vec2{v.x, v.y}; }
    static bool Decode(const net::Value& v, Vec2& out) {
        const auto* p = std::get_if<protocol::Vec2>(&v);
        return p != nullptr && (out = Vec2{p->x, p->y}, true);
    }
};
template <>
struct WireArg<Vec3> {
    static constexpr protocol::ValueType TYPE = protocol::ValueType::Vector3;
    static net::Value Encode(Vec3 v) { return protocol::Vec3{v.x, v.y, v.z}; }
    static bool Decode(const net::Value& v, Vec3& out) {
        const auto* p = std::get_if<protocol::Vec3>(&v);
        return p != nullptr && (out = Vec3{p->x, p->y, p->z}, true);
    }
};

// The type made from one table row.
template <CallRight R, Delivery D, class... Args>
struct RemoteCallDef {
    static constexpr CallRight RIGHT = R;
    static constexpr Delivery DELIVERY = D;
    using ArgTuple = std::tuple<Args...>;
    static constexpr std::size_t ARG_COUNT = sizeof...(Args);

    static std::string DescribeArgs() { return DescribeTypes({WireArg<Args>::TYPE...}); }

    static net::ValueList Encode(const Args&... args) {
        return net::ValueList{WireArg<Args>::Encode(args)...};
    }
    // The decoded arguments; false when the count or a type differs from the row.
    static bool Decode(const net::ValueList& in, ArgTuple& out) {
        if (in.size() != ARG_COUNT)
            return false;
        return DecodeAll(in, out, std::index_sequence_for<Args...>{});
    }

private:
    template <std::size_t... I>
    static bool DecodeAll(const net::ValueList& in, ArgTuple& out, std::index_sequence<I...>) {
        return (WireArg<std::tuple_element_t<I, ArgTuple>>::Decode(in[I], std::get<I>(out)) && ...);
    }
};

// One table row as a type: calls::Id with NAME, RIGHT, DELIVERY and the argument types.
#define HF_DECLARE_REMOTE_CALL(Id, wireName, right, delivery, ...)                            \
    struct Id : ::hf::network::RemoteCallDef<::hf::network::CallRight::right,                 \
                                             ::hf::network::Delivery::delivery __VA_OPT__(, ) \
                                                 __VA_ARGS__> {                               \
        static constexpr const char* NAME = wireName;                                         \
    };

// Sends Call through `view` to every peer (buffered when the row says so). The arguments are
// checked against the row at compile time. False when it could not be sent.
template <class Call, class View, class... A>
bool Send(View& view, A&&... args) {
    return std::apply(
        [&](auto... typed) {
            return view.RPC(Call::NAME, Call::Encode(typed...),
                            Call::DELIVERY == Delivery::AllBuffered);
        },
        typename Call::ArgTuple{std::forward<A>(args)...});
}

// True when `sender` may send Call to `view`'s object `target`.
template <class Call, class View, class T>
bool SenderHasRight(const View& view, const T& target, std::int32_t sender) {
    if constexpr (Call::RIGHT == CallRight::Anyone) {
        return true;
    } else if constexpr (Call::RIGHT == CallRight::MasterOnly) {
        return view.IsMasterActor(sender);
    } else if constexpr (Call::RIGHT == CallRight::OwnerOnly) {
        return view.IsOwnerActor(sender);
    } else if constexpr (Call::RIGHT == CallRight::OwnerOrMaster) {
        return view.IsOwnerActor(sender) || view.IsMasterActor(sender);
    } else {
        return view.IsOwnerActor(sender) || view.IsMasterActor(sender) ||
               target.SenderIsAttacker(sender);
    }
}

// Registers the receiving handler of Call on `view`: `handler` is a member of `target` taking
// the row's arguments (rows with the Attacker right: the sender's actor first). The handler runs
// only while `target` lives, with checked, decoded arguments, and only for a sender with the
// row's right; anything else is dropped with one warning line.
template <class Call, class View, class T, class Handler>
void Bind(View& view, T& target, Handler handler) {
    Ref<T> self(&target);
    // The handler is kept by the view itself, so the view outlives every run of it.
    const View* vw = &view;
    view.RegisterRpc(Call::NAME, [self, handler, vw](const net::RpcCall& call) {
        T* t = self.Get();
        if (t == nullptr)
            return;
        typename Call::ArgTuple args;
        if (!Call::Decode(call.args, args)) {
            Log::Warning(fmt::format(
                "RPC {} from actor {} dropped: arguments {} where {} "
                "are declared",
                call.method, call.senderActor, DescribeTypes(call.args), Call::DescribeArgs()));
            return;
        }
        if (!SenderHasRight<Call>(*vw, *t, call.senderActor)) {
            Log::Warning(fmt::format("RPC {} from actor {} dropped: only {} may send it",
                                     call.method, call.senderActor, RightName(Call::RIGHT)));
            return;
        }
        std::apply(
            [&](auto&... a) {
                if constexpr (Call::RIGHT == CallRight::Attacker)
                    (t->*handler)(call.senderActor, a...);
                else
                    (t->*handler)(a...);
            },
            args);
    });
}

}  // namespace hf::network
