// File helpers every module uses: atomic writes and whole-file reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hf {

// Writes data to path atomically: a temporary file in the same folder is written, flushed to
// disk and renamed over path, so readers see the old or the new content, never half a file.
// Creates missing parent folders. Throws std::runtime_error naming path on failure (the old
// file is then left untouched and the temporary file removed).
void WriteFileAtomic(const std::filesystem::path& path, std::string_view data);

// The whole content of path, or empty when it does not exist or cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// The whole content of path; throws std::runtime_error naming path when it cannot be read.
std::string ReadFileOrThrow(const std::filesystem::path& path);

}  // namespace hf
