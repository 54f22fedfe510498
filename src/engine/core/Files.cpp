/*
 * Writes and reads whole files. WriteFileAtomic fills a temporary sibling, flushes and closes it,
 * and only then renames it over the target; Fail turns an error on the way into an exception.
 * ReadFile reports trouble as an empty optional, which ReadFileOrThrow turns into an exception.
 */
#include "engine/core/Files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace hf {

namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const fs::path& path, const std::string& what, int err) {
    throw std::runtime_error("cannot write " + path.string() + ": " + what +
                             (err ? std::string(": ") + std::strerror(err) : std::string()));
}
}  // namespace

void WriteFileAtomic(const fs::path& path, std::string_view data) {
    std::error_code ec;
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::create_directories(parent, ec);
    if (ec)
        Fail(path, "cannot create folder " + parent.string(), ec.value());

    // A unique temporary name in the same folder, so rename() replaces within one filesystem.
    static std::atomic<unsigned> counter{0};
    // The process id keeps names apart between processes, the counter between calls within one. In
    // process 42, a write of save.dat that draws counter 1 uses .save.dat.tmp-42-1.
    std::string tmpName = ".";
    tmpName.append(path.filename().string());
    tmpName.append(".tmp-");
    tmpName.append(std::to_string(::getpid()));
    tmpName.push_back('-');
    tmpName.append(std::to_string(counter++));
    const fs::path tmp = parent / tmpName;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(path, "cannot create temporary file", errno);

    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close and unlink may overwrite errno before the message is
            // built.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            Fail(path, "write failed", err);
        }
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Must come before the rename; otherwise a crash could leave the final name pointing at data
    // that never reached the disk.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        Fail(path, "flush failed", err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail(path, "close failed", err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail(path, "rename failed", err);
    }
    // Make the rename itself durable.
    int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Tests in, not ss: inserting an empty buffer sets failbit on ss, yet an empty file is a valid
    // read and gives an empty string.
    if (in.bad())
        return std::nullopt;
    return std::move(ss).str();
}

std::string ReadFileOrThrow(const fs::path& path) {
    auto data = ReadFile(path);
    if (!data)
        throw std::runtime_error("cannot read " + path.string());
    return std::move(*data);
}

}  // namespace hf
