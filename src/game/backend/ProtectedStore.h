// Protected credential storage: small text values by key, each in a file of the data folder's
// "protected" folder that only the current user may read (folder 0700, files 0600), written
// atomically so a crash never leaves half a login.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hf::backend {

class ProtectedStore {
public:
    // Keeps values under `folder` (created on first write).
    explicit ProtectedStore(std::filesystem::path folder);
    // The store in the data folder ("<data folder>/protected").
    static ProtectedStore InDataFolder();

    // The stored value, or "" when there is none or it cannot be read.
    std::string Get(std::string_view key) const;
    // Stores a value (replacing the old one atomically). Throws std::runtime_error on failure.
    void Set(std::string_view key, std::string_view value);
    // Removes a value (no effect when absent).
    void Remove(std::string_view key);
    // The file that holds `key` (keys are limited to letters, digits, '_', '-' and '.').
    std::filesystem::path PathOf(std::string_view key) const;

private:
    std::filesystem::path folder;
};

}  // namespace hf::backend
