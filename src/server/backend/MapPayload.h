// A light check of an uploaded map payload: base64 of a JSON object holding the floors and the
// spawn point lists, within the floor count and floor sizes of protocol/MapLimits.h. The server
// does not read maps any further.
#pragma once

#include <string>
#include <string_view>

namespace hf::backend {

// Returns "" when `data` is a valid payload, otherwise a short reason for the client.
std::string CheckMapPayload(std::string_view data);

}  // namespace hf::backend
