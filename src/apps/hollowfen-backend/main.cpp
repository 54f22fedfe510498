// hollowfen-backend: accounts, published maps, votes and the tuning table over HTTP(S).
#include <csignal>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/BackendServer.h"

namespace {

hf::backend::BackendServer* running = nullptr;

void OnSignal(int) {
    if (running)
        running->Stop();
}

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
    hf::backend::BackendConfig config;
    std::string uploaders;
    std::string dataDir = ".";
    app.add_option("--bind", config.bind, "Address to listen on")->capture_default_str();
    app.add_option("--port", config.port, "Port to listen on (0 picks a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--data-dir", dataDir, "Folder of the SQLite file and the outbox")
        ->capture_default_str();
    app.add_option(
        "--db", config.db,
        "sqlite:PATH or postgresql://user@host/db (password from PGPASSWORD or ~/.pgpass; "
        "default: sqlite in the data folder)");
    auto* cert = app.add_option("--tls-cert", config.tlsCert, "PEM certificate: serve HTTPS")
                     ->check(CLI::ExistingFile);
    auto* key = app.add_option("--tls-key", config.tlsKey, "PEM private key for --tls-cert")
                    ->check(CLI::ExistingFile);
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
    app.add_option("--threads", config.threads, "Request threads")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024));
    app.add_option("--pwhash-ops", config.passwordCost.opsLimit, "Argon2id passes")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    std::size_t memKiB = config.passwordCost.memLimit / 1024;
    app.add_option("--pwhash-mem-kib", memKiB, "Argon2id memory in KiB")
        ->capture_default_str()
        ->check(CLI::Range(8, 4 * 1024 * 1024));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // 0 for --help, 2 for a bad command line (the usual convention of Linux tools).
        return app.exit(e) == 0 ? EXIT_SUCCESS : 2;
    }
    config.dataDir = dataDir;
    config.statsUploaders = SplitList(uploaders);
    config.passwordCost.memLimit = memKiB * 1024;

    try {
        hf::backend::BackendServer server(config);
        server.Bind();
        running = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        bool ok = server.Run();
        running = nullptr;
        spdlog::info("hollowfen-backend stopped");
        return ok ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& e) {
        spdlog::error("hollowfen-backend: {}", e.what());
        return EXIT_FAILURE;
    }
}
