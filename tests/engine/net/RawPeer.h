/*
 * Drives one ENet host with a single outgoing connection by hand. Connect must come first, since
 * there is no peer to send to before it. Send encodes a message and passes it to SendBytes, which
 * takes any bytes at all. Nothing arrives by itself: Pump has to be called again and again to fill
 * the received list and the disconnect data that the tests read.
 */
#pragma once

// A bare ENet peer that speaks whatever bytes a test gives it: a hostile or broken client.

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "protocol/Messages.h"

namespace hf::net::test {

class RawPeer {
public:
    RawPeer() { host_ = enet_host_create(nullptr, 1, protocol::CHANNEL_COUNT, 0, 0); }
    ~RawPeer() {
        // A reset drops the connection without telling the server. After a disconnect event ENet
        // has already reset the peer itself.
        if (peer_ != nullptr && !disconnectData) {
            enet_peer_reset(peer_);
        }
        enet_host_destroy(host_);
    }

    // Connects with `token`; true once the transport is up (the server may still refuse).
    bool Connect(uint16_t port, uint32_t token = protocol::ConnectToken()) {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer_ = enet_host_connect(host_, &a, protocol::CHANNEL_COUNT, token);
        // The 0 keeps ENet's default limit; an unanswered peer is given up after 500 to 1000 ms.
        enet_peer_timeout(peer_, 0, 500, 1000);
        return PumpUntil([&] { return connected_; }, 2000);
    }
    void SendBytes(const std::vector<uint8_t>& bytes, uint8_t channel = 0, bool reliable = true) {
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                           reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer_, channel, p);
        // Sends the packet now instead of at the next Pump.
        enet_host_flush(host_);
    }
    void Send(const protocol::Message& m) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(protocol::Encode(m, bytes));
        SendBytes(bytes, static_cast<uint8_t>(protocol::ChannelOf(m)),
                  protocol::ChannelOf(m) == protocol::Channel::Reliable);
    }
    // Services the host for a while, collecting messages and a disconnect.
    void Pump() {
        ENetEvent ev;
        // With a timeout of 0 the call does not wait, so the loop drains what is there and
        // returns.
        while (enet_host_service(host_, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                connected_ = true;
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                protocol::Message m;
                // Messages that do not decode are dropped without a trace.
                if (protocol::Decode(ev.packet->data, ev.packet->dataLength,
                                     protocol::Direction::ToClient,
                                     m) == protocol::DecodeError::Ok) {
                    received.push_back(std::move(m));
                }
                enet_packet_destroy(ev.packet);
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnectData = ev.data;
            }
        }
    }
    template <class F>
    bool PumpUntil(F done, int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    template <class T>
    const T* Last() const {
        // Searches from the newest message back. The pointer is into the received list and may
        // dangle after the next Pump.
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (const T* m = std::get_if<T>(&*it)) {
                return m;
            }
        }
        return nullptr;
    }

    std::vector<protocol::Message> received;
    std::optional<uint32_t> disconnectData;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
};

}  // namespace hf::net::test
