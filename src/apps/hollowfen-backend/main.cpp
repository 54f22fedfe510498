// hollowfen-backend: accounts, published maps, votes and the tuning table over HTTP(S).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/BackendServer.h"

namespace {

// Signal handlers take no context argument, so the server on main's stack is reached through this
// pointer. It is null except between a successful Bind and the return of Run, and the handler does
// nothing while it is null.
hf::backend::BackendServer* running = nullptr;

void OnSignal(int) {
    if (running)
        running->Stop();
}

// True when no process holds a lock on `file` (a missing file counts as free).
bool Unused(const std::string& file) {
    // The probe needs a descriptor of its own: flock ties a lock to the open file description, so
    // a shared lock taken through another open of the file conflicts with the attempt below. Read
    // access is enough for flock, and nothing is created when the file is absent.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // An exclusive lock is refused while somebody holds a shared one, which makes it a test for
    // holders. LOCK_NB turns waiting into an immediate failure, and closing the descriptor gives
    // up the lock if it was obtained.
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Splits on commas and drops empty items: "ann,,bob," gives "ann" and "bob", and an empty text
// gives an empty list. Spaces are kept, so "ann, bob" yields " bob" with its leading space.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Hollowfen online backend: accounts, published maps, votes, tuning table"};
    // Most options write straight into this object, so its initial values are the defaults that
    // --help prints. Options whose unit or type differs from the field go through locals and are
    // copied after parsing.
    hf::backend::BackendConfig config;
    std::string uploaders;
    std::string dataDir = ".";
    app.add_option("--bind", config.bind, "Address to listen on")->capture_default_str();
    // The range check runs during parsing, so an out-of-range number ends the program with status
    // 2 before a server exists.
    app.add_option("--port", config.port, "Port to listen on (0 picks a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--data-dir", dataDir, "Folder of the SQLite file and the outbox")
        ->capture_default_str();
    app.add_option(
        "--db", config.db,
        "sqlite:PATH or postgresql://user@host/db (password from PGPASSWORD or ~/.pgpass; "
        "default: sqlite in the data folder)");
    app.add_option("--redis", config.redisUrl,
                   "redis://[USER@]HOST[:PORT][/DB]: share failed-login and hourly limits with "
                   "every backend on the same Redis (password from HOLLOWFEN_REDIS_PASSWORD; "
                   "default: counted in this process)");
    app.add_option("--redis-timeout-ms", config.redisTimeoutMs,
                   "Milliseconds a Redis connection or answer may take before this process "
                   "counts on its own")
        ->capture_default_str()
        ->check(CLI::Range(1, 60000));
    auto* cert = app.add_option("--tls-cert", config.tlsCert, "PEM certificate: serve HTTPS")
                     ->check(CLI::ExistingFile);
    auto* key = app.add_option("--tls-key", config.tlsKey, "PEM private key for --tls-cert")
                    ->check(CLI::ExistingFile);
    // Each option requires the other: giving a certificate without a key, or a key without a
    // certificate, is a command line error rather than a silent fall back to plain HTTP.
    cert->needs(key);
    key->needs(cert);
    app.add_option("--smtp-url", config.smtpUrl,
                   "SMTP server for reset codes (default: the outbox folder)");
    app.add_option("--mail-from", config.mailFrom, "Sender address of reset mails")
        ->capture_default_str();
    app.add_option("--stats-uploaders", uploaders,
                   "User names that may upload the tuning table (NAME,...)");
    app.add_option("--social-discord", config.socialDiscord, "Target of GET social/discord");
    app.add_option("--social-vk", config.socialVk, "Target of GET social/vk");
    app.add_option("--threads", config.threads,
                   "Threads that run requests once they have arrived (reading takes none)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024));
    // The group name only gathers these options under one heading in --help; it has no effect on
    // parsing.
    const char* limits = "Limits";
    app.add_option("--keep-alive", config.keepAliveSeconds,
                   "Seconds an idle connection stays open between requests")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600))
        ->group(limits);
    app.add_option("--header-timeout", config.headerTimeoutSeconds,
                   "Seconds for a request's head to arrive in all (TLS handshake included); "
                   "then 408 and closed")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600))
        ->group(limits);
    app.add_option("--body-timeout", config.bodyTimeoutSeconds,
                   "Seconds for a request's body to arrive in all once its head has")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600))
        ->group(limits);
    app.add_option("--write-timeout", config.writeTimeoutSeconds,
                   "Seconds a response waits without progress for a client to read it")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600))
        ->group(limits);
    app.add_option("--max-connections", config.maxConnections,
                   "Open connections in all (beyond: 503 and closed)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    app.add_option("--max-connections-per-address", config.maxConnectionsPerAddress,
                   "Open connections from one address (beyond: 429 and closed)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    // The field counts bytes but the option counts MiB. The division rounds down and the result is
    // written back even when the option is absent, so a default that is not a whole number of MiB
    // would shrink: 1.5 MiB would become 1 MiB.
    std::size_t uploadMiB = config.uploadMemoryBytes / (1024 * 1024);
    // The smallest value accepted, 17 MiB, stays above the 16 MiB that the buffer of one upload
    // can reach.
    app.add_option("--upload-memory-mib", uploadMiB,
                   "MiB of map uploads received or handled at once (beyond: 503)")
        ->capture_default_str()
        ->check(CLI::Range(17, 1024 * 1024))
        ->group(limits);
    std::size_t outputMiB = config.outputMemoryBytes / (1024 * 1024);
    app.add_option("--output-memory-mib", outputMiB,
                   "MiB of responses waiting for slow readers in all (beyond: closed)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024 * 1024))
        ->group(limits);
    app.add_option("--login-failures", config.loginFailureLimit,
                   "Failed logins per name and per address within --login-window (beyond: "
                   "429); also wrong reset codes per address")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    // The upper bound is one week, 604800 seconds.
    app.add_option("--login-window", config.loginWindowSeconds,
                   "Seconds over which failed logins and wrong reset codes count")
        ->capture_default_str()
        ->check(CLI::Range(1, 7 * 24 * 3600))
        ->group(limits);
    app.add_option("--reset-mails-per-hour", config.resetMailsPerHour,
                   "Reset mails per account per hour (more requests are answered alike, "
                   "without a mail)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    app.add_option("--reset-requests-per-hour", config.resetRequestsPerHour,
                   "Reset requests per address per hour (beyond: 429)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    app.add_option("--registrations-per-hour", config.registrationsPerHour,
                   "Accounts registered per address per hour (beyond: 429)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    app.add_option("--uploads-per-hour", config.uploadsPerHour,
                   "Map uploads (new or updated) per account per hour (beyond: 429)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    // Signed 64-bit, so the largest accepted value, 1048576 MiB, converts to 2^40 bytes without
    // overflow when it is multiplied back below.
    std::int64_t accountMiB = config.accountMapBytes / (1024 * 1024);
    app.add_option("--account-maps-mib", accountMiB,
                   "MiB of map data one account may have published in all (beyond: 413)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024 * 1024))
        ->group(limits);
    app.add_option("--maps-revision-seconds", config.mapsRevisionSeconds,
                   "Seconds the cached map list and maps are served before the database is asked "
                   "again for changes that other servers made (0: every request)")
        ->capture_default_str()
        ->check(CLI::Range(0, 3600));
    // Zero is accepted here, unlike for the upload and output budgets, and gives the cache a
    // budget of no bytes.
    std::size_t mapCacheMiB = config.mapCacheBytes / (1024 * 1024);
    app.add_option("--map-cache-mib", mapCacheMiB, "MiB of packed maps kept ready to serve")
        ->capture_default_str()
        ->check(CLI::Range(0, 1024 * 1024));
    app.add_option("--outbox-max-files", config.outboxMaxFiles,
                   "Reset mails kept in the outbox folder (older than 10 minutes go anyway)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(limits);
    // Left empty, no watcher thread is started and the server runs until a signal or a failure
    // ends it.
    std::string exitWhenUnused;
    double unusedSeconds = 60.0;
    app.add_option("--exit-when-unused", exitWhenUnused,
                   "Lock file that every game using this backend holds a shared lock on: the "
                   "backend stops once nobody has held it for --unused-seconds (a backend a "
                   "game started for itself)");
    app.add_option("--unused-seconds", unusedSeconds,
                   "Seconds without a holder of --exit-when-unused before the backend stops")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 86400.0));
    app.add_option("--pwhash-ops", config.passwordCost.opsLimit, "Argon2id passes")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    // Converted from bytes to KiB for the option and back after parsing. The lower bound of 8 KiB
    // is the least memory Argon2 works with, and the upper bound, 4194304 KiB, is 4 GiB, which
    // needs a 64-bit size_t once in bytes.
    std::size_t memKiB = config.passwordCost.memLimit / 1024;
    app.add_option("--pwhash-mem-kib", memKiB, "Argon2id memory in KiB")
        ->capture_default_str()
        ->check(CLI::Range(8, 4 * 1024 * 1024));
    try {
        // Parsing reports --help through an exception as well as errors. app.exit prints the
        // matching text and returns 0 for help, so the other codes of the library are folded into
        // 2.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // 0 for --help, 2 for a bad command line (the usual convention of Linux tools).
        return app.exit(e) == 0 ? EXIT_SUCCESS : 2;
    }
    // From here on the values held in locals are moved into config. This has to be finished before
    // the server is constructed from it, or the server would start with the defaults.
    config.dataDir = dataDir;
    // The password stays out of the command line, which every user of the machine can read.
    if (const char* password = std::getenv("HOLLOWFEN_REDIS_PASSWORD"))
        config.redisPassword = password;
    // Without --stats-uploaders the list is empty.
    config.statsUploaders = SplitList(uploaders);
    config.passwordCost.memLimit = memKiB * 1024;
    config.uploadMemoryBytes = uploadMiB * 1024 * 1024;
    config.outputMemoryBytes = outputMiB * 1024 * 1024;
    config.accountMapBytes = accountMiB * 1024 * 1024;
    config.mapCacheBytes = mapCacheMiB * 1024 * 1024;

    // Map uploads pass through buffers of up to 16 MiB on many threads. With the allocator's
    // default, a freed buffer raises the size it serves from thread arenas, where it stays after
    // the request (one arena per thread: gigabytes after a burst of uploads). Fixed thresholds
    // keep buffers over 4 MiB in mappings of their own, handed back when freed, while an arena
    // keeps up to 4 MiB free for the next responses (handing that back per request would cost a
    // page fault per 4 KiB of every answer).
    ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    // The construction of the server, Bind and Run report trouble by exception; the handler at the
    // end logs the reason and turns it into a failure status.
    try {
        hf::backend::BackendServer server(config);
        server.Bind();
        // Set after Bind and before the handlers are installed, so a handler finds a bound server.
        // A signal that arrives earlier still has its default action and simply ends the process.
        running = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // Watches the use lock; stops the server once it has been free for the whole time.
        std::atomic<bool> done{false};
        // A default-constructed thread is not joinable, which is how the shutdown code below tells
        // that no watcher was started.
        std::thread watcher;
        if (!exitWhenUnused.empty()) {
            // The thread captures main's locals by reference, among them the server, the flag and
            // the file name, so it must be joined before they go out of scope.
            watcher = std::thread([&] {
                using Clock = std::chrono::steady_clock;
                // Counting from the start of the thread gives the game that launched this backend
                // the full period to take its lock. A steady clock keeps changes of the system
                // time from shortening or stretching the wait.
                auto freeSince = Clock::now();
                while (!done.load()) {
                    // The polling step also bounds the shutdown delay: the thread notices the done
                    // flag after about 100 ms at most.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    // Seeing a holder restarts the count, so separate free spells do not add up.
                    // With 60 s, a lock released at second 100, retaken at 130 and released again
                    // at 140 stops the server at about second 200.
                    if (!Unused(exitWhenUnused)) {
                        freeSince = Clock::now();
                    } else if (Clock::now() - freeSince >=
                               std::chrono::duration<double>(unusedSeconds)) {
                        spdlog::info("hollowfen-backend: unused for {} s, stopping", unusedSeconds);
                        // Stop is called from this thread while main is inside Run. The thread
                        // then returns by itself, and main joins it once Run has come back.
                        server.Stop();
                        return;
                    }
                }
            });
        }
        // Serves on the main thread until stopped by a signal or by the watcher; the result
        // decides the exit status.
        bool ok = server.Run();
        // Must precede the join: after a stop by signal the watcher would otherwise keep polling
        // until the lock had been free for the whole period, or forever while a game holds it.
        done.store(true);
        if (watcher.joinable())
            watcher.join();
        // Cleared while the server still exists, because it is destroyed at the end of this block.
        // A second signal arriving after this point finds null and does nothing.
        running = nullptr;
        spdlog::info("hollowfen-backend stopped");
        return ok ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& e) {
        spdlog::error("hollowfen-backend: {}", e.what());
        return EXIT_FAILURE;
    }
}
