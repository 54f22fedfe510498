// Command line of the game client.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {  // NOLINT(readability-identifier-naming): the library's own namespace
class App;
}

namespace hf::client {

// Everything the command line decides. Add a field here and its option in AddClientOptions.
struct ClientOptions {
    // No window and no audio device; frames run back to back on a fixed frame time.
    bool headless = false;
    // Stop after this many frames; < 0 runs until the window is closed.
    std::int64_t frames = -1;
    // Overrides the persistent data folder; empty uses the platform's preference folder.
    std::string dataDir;
    // One of debug, info, warning, error, off.
    std::string logLevel = "info";
    // Plays this map alone, offline: the id of a listed map (built-in, editor or downloaded) or a
    // map file; empty: none (an empty value given on the command line is refused).
    std::string loadMap;
    // Opens the map editor instead of the main menu.
    bool editor = false;
    // Runs the local services this game starts inside it (as headless runs always do) instead of
    // as programs that outlive the window.
    bool inProcessServices = false;
    // Presses the master's start button as soon as every character is ready (with --load-map,
    // --host or --join), so the monsters are released and the match runs without a person.
    bool start = false;
    // Saves what the camera sees on the last frame as a PNG here; empty: no screenshot.
    std::string screenshot;
    // Shows an engine demo scene instead of the game ("render"); empty: none.
    std::string demo;
    // Headless match: create (host) or join the room of this name, report meeting, exit.
    std::string host;
    std::string join;
    // Region code to connect to (stored as the choice); empty: the stored or a random one.
    std::string region;
    // Player name to use (stored); empty: the stored or an invented one.
    std::string name;
    // Region table file (code, host, port per region); empty: the shipped table.
    std::string regions;
    // Players the room must hold, the host included, before a headless match succeeds.
    int players = 2;
    // Bot survivors the host adds to fill free places (--fill-bots, with --host).
    int fillBots = 0;
    // The map of the hosted room: a listed map's id; "" takes the first listed map (--map).
    std::string roomMap;
    // A headless match: a bot plays this client's character to the end of the match (--play-bot).
    bool playBot = false;
    // Seconds a headless match may take before it fails (refused without --headless).
    float timeout = 30.0f;
    // The difficulty report (with --headless and --load-map): bots per match, matches, the
    // first match's seed, the bots' skill and the JSON file written; empty report: none.
    int bots = 3;
    int matches = 10;
    std::uint32_t seed = 1;
    std::string botSkill = "medium";
    std::string report;
    // Records the matches played into this replay file (each match replaces the last); empty:
    // only the "record matches" setting records (dated files in the data folder's replays/).
    std::string record;
    // Plays this replay file back instead of opening the menu; empty: none.
    std::string replay;
};

// Declares every client option on app, bound to options.
void AddClientOptions(CLI::App& app, ClientOptions& options);

// Result of parsing: run the client, or exit at once with exitCode (0 for --help, 2 for bad
// arguments after printing the usage message).
struct ParseResult {
    bool run = false;
    int exitCode = 0;
};

// Parses argv into options; prints help or the error with usage to stdout/stderr.
ParseResult ParseClientOptions(int argc, char** argv, ClientOptions& options);

}  // namespace hf::client
