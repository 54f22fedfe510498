#pragma once

// The stream an object's state observer writes (on the controlling peer) or reads (elsewhere).

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "protocol/Value.h"

namespace hf::net {

class StateStream {
public:
    // A stream to fill with values to send.
    static StateStream ForWriting() { return StateStream(true, {}, 0); }
    // A stream over received values from actor `sender`.
    static StateStream ForReading(protocol::ValueList values, int32_t sender) {
        return StateStream(false, std::move(values), sender);
    }

    bool IsWriting() const { return writing_; }
    bool IsReading() const { return !writing_; }
    // The actor that sent the values being read (0 while writing).
    int32_t Sender() const { return sender_; }

    // Appends a value to send.
    void SendNext(protocol::Value v) { values_.push_back(std::move(v)); }

    // Reads the next value into `out`. False at the end or when the next value has another
    // type; reading then stops for this message and `out` is left alone.
    template <class T>
    bool ReceiveNext(T& out) {
        if (failed_ || next_ >= values_.size()) {
            failed_ = true;
            return false;
        }
        const auto* v = std::get_if<T>(&values_[next_]);
        if (v == nullptr) {
            failed_ = true;
            return false;
        }
        out = *v;
        ++next_;
        return true;
    }

    // Values written so far, or all values received.
    const protocol::ValueList& Values() const { return values_; }
    protocol::ValueList TakeValues() { return std::move(values_); }

private:
    StateStream(bool writing, protocol::ValueList values, int32_t sender)
        : writing_(writing), sender_(sender), values_(std::move(values)) {}

    bool writing_;
    int32_t sender_;
    protocol::ValueList values_;
    size_t next_ = 0;
    bool failed_ = false;  // a read failed: later reads fail too
};

}  // namespace hf::net
