#include "ClientOptions.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "engine/core/Log.h"

namespace hf::client {

void AddClientOptions(CLI::App& app, ClientOptions& o) {
    app.add_flag("--headless", o.headless, "Run the same loop without a window or audio device");
    app.add_option("--frames", o.frames, "Stop after N frames")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return !v.empty() && v.size() <= 18 &&
                               v.find_first_not_of("0123456789") == std::string::npos
                           ? std::string()
                           : "must be a whole number of frames from 0 to 10^18";
            },
            "N"));
    app.add_option("--data-dir", o.dataDir, "Folder for preferences, maps and logs");
    app.add_option("--log-level", o.logLevel, "debug, info, warning, error or off")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return Log::ParseLevel(v) ? std::string() : "unknown log level '" + v + "'";
            },
            "LEVEL"));
    app.add_option("--load-map", o.loadMap, "Load a built-in map by id and play it offline");
    app.add_option("--demo", o.demo,
                   "Show an engine demo scene: render (tiles, sprites, text, particles, lights)")
        ->check(CLI::IsMember({"render"}));
    app.add_option("--screenshot", o.screenshot, "Save the last frame as a PNG file")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return v.empty() ? "needs a file name" : std::string();
            },
            "FILE"));
}

ParseResult ParseClientOptions(int argc, char** argv, ClientOptions& options) {
    CLI::App app{"Hollowfen: a networked top-down survival-horror game", "hollowfen"};
    AddClientOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return {false, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        std::cerr << "hollowfen: " << e.what() << "\n\n" << app.help();
        return {false, 2};
    }
    return {true, 0};
}

}  // namespace hf::client
