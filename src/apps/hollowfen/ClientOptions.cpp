/*
 * Turns argv into a filled ClientOptions and a decision to run or exit. ParseClientOptions makes a
 * CLI11 app, AddClientOptions binds the options to fields of the caller's struct, and the parse
 * writes into those fields. Checks come in three layers: a validator looks at one value, excludes
 * and needs relate two options, and the final callback reads the filled struct for rules that span
 * several. A refusal from these layers is thrown as a CLI::ParseError and ends as exit code 2.
 */
#include "ClientOptions.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "engine/core/Log.h"

#include "game/network/NetworkManager.h"

namespace hf::client {

namespace {
// The check is the network code's own, so the command line and the network manager agree on names.
// The rule's wording is repeated in the help and error text of --name and has to follow if the
// rule changes.
bool ValidClientName(const std::string& v) {
    return network::NetworkManager::ValidatePlayerName(v);
}
}  // namespace

// The options and the callback keep references to o, and the callback to app as well, so both must
// outlive the parse. A validator that returns an empty string accepts the value; other text
// becomes the error message.
void AddClientOptions(CLI::App& app, ClientOptions& o) {
    app.add_flag("--headless", o.headless, "Run the same loop without a window or audio device");
    app.add_option("--frames", o.frames, "Stop after N frames")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                // Only digits pass, so -1 cannot be typed and an endless run is had by leaving the
                // option out. The limit of 18 digits keeps the number inside int64:
                // 999999999999999999 is below its maximum of about 9.22 * 10^18.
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
    app.add_flag("--editor", o.editor, "Open the map editor instead of the main menu");
    app.add_flag("--in-process-services", o.inProcessServices,
                 "Serve the local region's room service and the loopback backend inside this "
                 "game when they must be started (they end with it; always so with --headless) "
                 "instead of as the hollowfen-relay and hollowfen-backend programs that outlive "
                 "the window");
    auto* loadMap =
        app.add_option("--load-map", o.loadMap,
                       "Play a map alone, offline: the id of a listed map (built-in, editor or "
                       "downloaded) or a map file")
            ->check(CLI::Validator(
                [](std::string& v) -> std::string {
                    // An empty loadMap means that no map was asked for, so an empty value would
                    // pass for a missing option if it were let through. The same holds for
                    // --screenshot, --report, --record and --replay below.
                    return v.empty() ? "needs a map id or a map file" : std::string();
                },
                "MAP"));
    auto* demo =
        app.add_option(
               "--demo", o.demo,
               "Show an engine demo scene: render (tiles, sprites, text, particles, lights)")
            ->check(CLI::IsMember({"render"}));
    loadMap->excludes(demo);
    demo->excludes(loadMap);
    app.add_flag("--start", o.start, "Start the match as soon as every character is ready");
    auto* host = app.add_option("--host", o.host, "Create the room ROOM and wait for the others");
    auto* join = app.add_option("--join", o.join, "Join the room ROOM");
    host->excludes(join);
    join->excludes(host);
    // As host and join already exclude each other, this leaves at most one of --load-map, --host
    // and --join on a command line.
    for (CLI::Option* room : {host, join}) {
        room->excludes(loadMap);
        loadMap->excludes(room);
    }
    app.add_option("--region", o.region, "Region code to connect to (stored)");
    app.add_option("--name", o.name, "Player name: 3 to 15 letters, digits or _ (stored)")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return ValidClientName(v) ? std::string() : "must be 3 to 15 letters, digits or _";
            },
            "NAME"));
    app.add_option("--regions", o.regions, "Region table file (JSON) instead of the shipped one")
        ->check(CLI::ExistingFile);
    app.add_option("--players", o.players, "Players (host included) a match waits for")
        ->check(CLI::Range(1, 255));
    app.add_option("--fill-bots", o.fillBots,
                   "With --host: fill up to N free places of the room with bot survivors")
        ->check(CLI::Range(0, 254))
        ->needs(host);
    app.add_option("--map", o.roomMap,
                   "With --host: the room's map, the id of a listed map (default: the first)")
        ->needs(host);
    app.add_flag("--play-bot", o.playBot,
                 "With --headless and --host or --join: a bot plays this client's character "
                 "until the match ends, then one line says how it ended");
    app.add_option("--timeout", o.timeout, "Seconds a headless match may take (with --headless)")
        ->check(CLI::Range(0.1f, 3600.0f));
    app.add_option("--screenshot", o.screenshot, "Save the last frame as a PNG file")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return v.empty() ? "needs a file name" : std::string();
            },
            "FILE"));
    app.add_option("--bots", o.bots, "Bot survivors per match of the report")
        ->check(CLI::Range(1, 16));
    app.add_option("--matches", o.matches, "Matches the report plays")->check(CLI::Range(1, 1000));
    app.add_option("--seed", o.seed, "Seed of the report's first match (the next add 1)");
    app.add_option("--bot-skill", o.botSkill, "The report's bots: easy, medium or hard")
        ->check(CLI::IsMember({"easy", "medium", "hard"}));
    app.add_option("--report", o.report,
                   "Play the map of --load-map with bots and write the difficulty report (JSON, "
                   "heat maps beside it) here")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return v.empty() ? "needs a file name" : std::string();
            },
            "FILE"));
    auto* record = app.add_option("--record", o.record,
                                  "Record the matches played into this replay file (the last "
                                  "match played is kept)")
                       ->check(CLI::Validator(
                           [](std::string& v) -> std::string {
                               return v.empty() ? "needs a file name" : std::string();
                           },
                           "FILE"));
    auto* replay = app.add_option("--replay", o.replay,
                                  "Play a recorded match back: free camera, pause, speed, floors")
                       ->check(CLI::Validator(
                           [](std::string& v) -> std::string {
                               return v.empty() ? "needs a replay file" : std::string();
                           },
                           "FILE"));
    record->excludes(replay);
    // A replay supplies the match itself, so it cannot go with an option that picks another map,
    // scene or room.
    for (CLI::Option* other : {loadMap, demo, host, join}) {
        replay->excludes(other);
        other->excludes(replay);
    }
    // Combinations that single options cannot check, refused like any other bad argument.
    app.callback([&app, &o] {
        // The validator of --report refuses an empty name, so an empty report here means the
        // option was not given.
        if (!o.report.empty() && (!o.headless || o.loadMap.empty()))
            throw CLI::ValidationError("--report", "needs --headless and --load-map");
        // Uses are counted instead of comparing values with the defaults: --bots 3 without
        // --report equals the default and is still refused. The names must match the declared
        // options, because count throws on an unknown one.
        for (const char* name : {"--bots", "--matches", "--seed", "--bot-skill"}) {
            if (app.count(name) > 0 && o.report.empty())
                throw CLI::ValidationError(name, "applies to the report: add --report");
        }
        if (o.playBot && (!o.headless || (o.host.empty() && o.join.empty())))
            throw CLI::ValidationError("--play-bot", "needs --headless and --host or --join");
        if (app.count("--timeout") > 0 && !o.headless)
            throw CLI::ValidationError("--timeout", "applies to a headless match: add --headless");
        // For example, --headless --host R --screenshot a.png is refused, and the same line
        // without --headless is accepted.
        if (!o.screenshot.empty() && o.headless && o.loadMap.empty() && o.demo.empty())
            throw CLI::ValidationError("--screenshot",
                                       "needs --load-map or --demo in a headless run");
    });
}

ParseResult ParseClientOptions(int argc, char** argv, ClientOptions& options) {
    CLI::App app{"Hollowfen: a networked top-down survival-horror game", "hollowfen"};
    AddClientOptions(app, options);
    try {
        // The fields are written before the callback checks them, so options may be partly filled
        // when this throws. The caller has to look at run first.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp is itself a ParseError, so it must be caught first, or --help would be
        // reported as an error with code 2. Here exit prints the help and returns 0.
        return {false, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        std::cerr << "hollowfen: " << e.what() << "\n\n" << app.help();
        return {false, 2};
    }
    return {true, 0};
}

}  // namespace hf::client
