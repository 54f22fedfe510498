/*
 * Keeps small text values on disk, one file per key. Reads, writes and removals all turn the key
 * into a path through the same check, so a malformed key throws before the disk is touched. A
 * write fills a temporary file beside the target, flushes it and renames it over the old one, so a
 * reader finds the old value or the new one whole. A failed read looks like an absent value, while
 * a failed write throws.
 */
#include "game/backend/ProtectedStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/DataFolder.h"

namespace hf::backend {

ProtectedStore::ProtectedStore(std::filesystem::path folderIn) : folder(std::move(folderIn)) {}

ProtectedStore ProtectedStore::InDataFolder() {
    return ProtectedStore(DataFolder::Resolve("protected"));
}

std::filesystem::path ProtectedStore::PathOf(std::string_view key) const {
    if (key.empty() || key == "." || key == "..")
        throw std::invalid_argument("bad protected key");
    // Path separators fall outside this set, so a key cannot lead out of the folder; "accessID"
    // becomes "accessID.secret".
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok)
            throw std::invalid_argument("bad protected key");
    }
    return folder / (std::string(key) + ".secret");
}

std::string ProtectedStore::Get(std::string_view key) const {
    std::ifstream in(PathOf(key), std::ios::binary);
    if (!in)
        return "";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ProtectedStore::Set(std::string_view key, std::string_view value) {
    auto path = PathOf(key);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
    ::chmod(folder.c_str(), 0700);
    // A temporary name of this process: two games sharing the data folder never write one file.
    auto temp = path;
    temp += ".tmp-" + std::to_string(::getpid());
    // Created private from the start: never readable by others, not even for a moment.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    bool ok = true;
    // A write may take fewer bytes than asked, so the loop goes on from `written`; an interrupted
    // call is simply repeated.
    while (written < value.size()) {
        ssize_t n = ::write(fd, value.data() + written, value.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name on incomplete data.
    ok = ok && ::fsync(fd) == 0;
    // The close comes first in the expression so that the descriptor is released even when an
    // earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + path.string() + ": " + reason);
    }
}

void ProtectedStore::Remove(std::string_view key) {
    std::error_code ec;
    // File system errors are dropped here, but a bad key still throws from PathOf.
    std::filesystem::remove(PathOf(key), ec);
}

}  // namespace hf::backend
