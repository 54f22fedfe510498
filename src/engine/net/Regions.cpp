/*
 * Turns a JSON region list into a lookup table, falling back to a built-in one-entry table when
 * the file can't be opened or parsed. Loading reads the whole file and hands its text to the
 * parser, which checks each entry against those already accepted through the same lookup that
 * callers use. Codes are stored as written and normalised only when compared.
 */
#include "engine/net/Regions.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Strings.h"

namespace hf::net {

namespace {

std::string Normalise(std::string code) {
    for (size_t at = code.find("/*"); at != std::string::npos; at = code.find("/*")) {
        code.erase(at, 2);
    }
    return ToLower(code);
}

}  // namespace

RegionTable RegionTable::Defaults() {
    RegionTable t;
    t.entries_.push_back(RegionEntry{"local", "Local", "127.0.0.1", 27015, true});
    return t;
}

bool RegionTable::Parse(const std::string& text, RegionTable& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    // With exceptions off, malformed text yields a discarded value, tested below, instead of
    // throwing.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return fail("not a JSON object");
    }
    auto regions = doc.find("regions");
    if (regions == doc.end() || !regions->is_array() || regions->empty()) {
        return fail("\"regions\" must be a non-empty array");
    }
    // Filled separately so that a failure leaves the caller's table untouched.
    RegionTable t;
    for (const auto& r : *regions) {
        if (!r.is_object() || !r.contains("code") || !r["code"].is_string() ||
            !r.contains("host") || !r["host"].is_string()) {
            return fail("every region needs a string \"code\" and \"host\"");
        }
        RegionEntry e;
        e.code = r["code"].get<std::string>();
        e.host = r["host"].get<std::string>();
        e.displayName = r.value("displayName", e.code);
        int port = r.value("port", 27015);
        // Checked while still an int, since the cast to 16 bits would wrap 65536 to 0.
        if (port < 1 || port > 65535) {
            return fail("region '" + e.code + "' has port " + std::to_string(port));
        }
        e.port = static_cast<uint16_t>(port);
        e.embedded = r.value("embedded", false);
        if (e.code.empty() || t.Find(e.code) != nullptr) {
            return fail("region codes must be non-empty and unique ('" + e.code + "')");
        }
        t.entries_.push_back(std::move(e));
    }
    // Without a "defaultRegion" the first entry serves; the array was checked to be non-empty.
    t.defaultRegion_ = doc.value("defaultRegion", t.entries_.front().code);
    if (t.Find(t.defaultRegion_) == nullptr) {
        return fail("defaultRegion '" + t.defaultRegion_ + "' is not in the list");
    }
    out = std::move(t);
    return true;
}

RegionTable RegionTable::LoadOrDefault(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::string why;
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        RegionTable t;
        if (Parse(text.str(), t, &why)) {
            return t;
        }
    } else {
        why = "cannot open file";
    }
    // Reached only on fallback; success leaves the error string unchanged.
    if (error != nullptr) {
        *error = path + ": " + why + "; using the built-in region list";
    }
    return Defaults();
}

// The result points into the table's own storage, so it must not outlive the table; null means no
// match.
const RegionEntry* RegionTable::Find(const std::string& code) const {
    std::string wanted = Normalise(code);
    for (const auto& e : entries_) {
        if (Normalise(e.code) == wanted) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace hf::net
