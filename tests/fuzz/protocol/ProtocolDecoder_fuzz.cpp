// Feeds arbitrary bytes to the room service decoder in both directions. Whatever decodes must
// encode again and decode to the same message: the decoder accepts nothing the encoder could
// not have produced.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hf::protocol;
    for (Direction d : {Direction::ToServer, Direction::ToClient}) {
        Message m;
        if (Decode(data, size, d, m) != DecodeError::Ok) {
            continue;
        }
        std::vector<uint8_t> again;
        if (!Encode(m, again)) {
            std::abort();  // decoded something the encoder refuses
        }
        Message back;
        if (Decode(again.data(), again.size(), d, back) != DecodeError::Ok || !(back == m)) {
            std::abort();
        }
        if (again.size() != size) {
            std::abort();  // one message, one encoding
        }
    }
    return 0;
}
