#pragma once

// A token bucket: `rate` tokens per second refill up to `burst`; each event takes some.

#include <algorithm>
#include <cstdint>

namespace hf::relay {

class TokenBucket {
public:
    TokenBucket() = default;
    // Starts full; `rate` per second, holding at most `burst`.
    TokenBucket(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}

    // Takes `amount` tokens at time `nowMs` (any steady clock); false when there are too few.
    bool Take(double amount, int64_t nowMs) {
        if (lastMs_ >= 0 && nowMs > lastMs_) {
            tokens_ =
                std::min(burst_, tokens_ + rate_ * static_cast<double>(nowMs - lastMs_) / 1000.0);
        }
        lastMs_ = nowMs;
        if (tokens_ < amount) {
            return false;
        }
        tokens_ -= amount;
        return true;
    }

private:
    double rate_ = 0.0;
    double burst_ = 0.0;
    double tokens_ = 0.0;
    int64_t lastMs_ = -1;  // -1 until the first Take
};

}  // namespace hf::relay
