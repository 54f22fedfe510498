// Drives the room service with arbitrary message sequences from a handful of peers. The
// service must never crash, and everything it sends must be a valid server message within the
// size limit.
//
// Input: a series of commands, each [op][peer][len lo][len hi][len bytes]. op 0 connects the
// peer, op 1 drops it, op 2 advances time by `peer` x 50 ms, anything else delivers the bytes
// as a message from the peer if they decode.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include <spdlog/spdlog.h>

#include "protocol/Messages.h"

#include "server/relay/RoomService.h"

namespace {

struct CheckingOutbox : hf::relay::Outbox {
    void Send(const hf::relay::PeerId*, size_t count, hf::protocol::Channel,
              const std::vector<uint8_t>& bytes) override {
        if (count == 0 || bytes.size() > hf::protocol::MAX_SERVER_MESSAGE_BYTES) {
            std::abort();
        }
        hf::protocol::Message m;
        if (hf::protocol::Decode(bytes.data(), bytes.size(), hf::protocol::Direction::ToClient,
                                 m) != hf::protocol::DecodeError::Ok) {
            std::abort();
        }
    }
    void Kick(hf::relay::PeerId, hf::protocol::DisconnectCause) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    using namespace hf;
    CheckingOutbox out;
    relay::ServiceLimits limits;
    limits.maxRooms = 4;
    limits.maxObjectsPerRoom = 8;
    limits.maxBufferedCallsPerRoom = 8;
    limits.maxReplayBytesPerRoom = 4096;
    relay::RoomService service("fuzz", limits, out);
    int64_t now = 0;
    service.Tick(now);
    std::set<relay::PeerId> connected;
    size_t at = 0;
    while (at + 4 <= size) {
        uint8_t op = data[at];
        relay::PeerId peer = static_cast<relay::PeerId>(data[at + 1] % 6 + 1);
        size_t len = static_cast<size_t>(data[at + 2] | (data[at + 3] << 8));
        at += 4;
        len = std::min(len, size - at);
        if (op == 0) {
            if (connected.insert(peer).second) {
                service.OnPeerConnected(peer, "fuzz");
            }
        } else if (op == 1) {
            connected.erase(peer);
            service.OnPeerLeft(peer);
        } else if (op == 2) {
            now += static_cast<int64_t>(data[at - 3]) * 50;
            service.Tick(now);
        } else if (connected.count(peer) != 0) {
            protocol::Message m;
            if (protocol::Decode(data + at, len, protocol::Direction::ToServer, m) ==
                protocol::DecodeError::Ok) {
                service.OnMessage(peer, std::move(m));
            }
        }
        at += op >= 3 ? len : 0;
    }
    return 0;
}
