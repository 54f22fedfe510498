#pragma once

// Region codes and the relay address each one names, read from assets/regions.json.

#include <cstdint>
#include <string>
#include <vector>

namespace hf::net {

struct RegionEntry {
    std::string code;  // e.g. "local"; matched ignoring case
    std::string displayName;
    std::string host;  // numeric address or host name
    uint16_t port = 27015;
    bool embedded = false;  // the game may start the server itself when nothing answers
};

class RegionTable {
public:
    // The built-in table: region `local` on 127.0.0.1:27015, embeddable.
    static RegionTable Defaults();
    // Reads a table from JSON text. False, with the reason in `error`, when it is not valid.
    static bool Parse(const std::string& json, RegionTable& out, std::string* error);
    // Reads the file at `path`; the built-in table (and a warning in `error`) when it fails.
    static RegionTable LoadOrDefault(const std::string& path, std::string* error);

    // The entry for a code, ignoring case and any "/*" cluster suffix; null when unknown.
    const RegionEntry* Find(const std::string& code) const;
    const std::vector<RegionEntry>& Entries() const { return entries_; }
    const std::string& DefaultRegion() const { return defaultRegion_; }

private:
    std::vector<RegionEntry> entries_;
    std::string defaultRegion_ = "local";
};

}  // namespace hf::net
