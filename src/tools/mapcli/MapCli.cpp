/*
 * Runs one map command per call: parses the command line, loads the map and writes a result or a
 * list of findings. Run binds the arguments, and the branch of the chosen command calls the
 * helpers above it. Apart from hash, which works on the file's text alone, the commands go through
 * LoadMap to get a World. Helpers report failure by throwing CommandError, which Run turns into a
 * message on `err` and exit code 1; a bad command line ends earlier with its own code.
 */
#include "tools/mapcli/MapCli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Strings.h"
#include "engine/render/Image.h"

#include "game/mapdata/MapCheck.h"
#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"
#include "game/mapdata/PlayCheck.h"
#include "game/ui/minimap/MapPlan.h"

namespace hf::mapcli {
namespace {

namespace fs = std::filesystem;
using mapdata::World;

// Side of a thumbnail in pixels unless --size says otherwise, and the sides allowed.
constexpr int THUMBNAIL_SIZE = 128;
// Both limits are inclusive: --size 8 and --size 2048 pass, 7 and 2049 are usage errors.
constexpr int MIN_THUMBNAIL_SIZE = 8;
constexpr int MAX_THUMBNAIL_SIZE = 2048;

constexpr const char* USAGE =
    "usage: hollowfen-map {validate|check|hash|normalize|info|pack|unpack} FILE [-o OUTPUT]\n"
    "       hollowfen-map thumbnail FILE -o OUT.png [--size PIXELS]";

// A failure that ends the command with exit code 1 and this message.
struct CommandError {
    std::string message;
};

// Returns the bytes unchanged, byte-order mark included; callers pass them through MapText. An
// empty file gives an empty string, not an error.
std::string ReadWholeFile(const fs::path& path) {
    std::error_code ec;
    // Checked first because on some platforms a directory opens like a file and fails only when
    // read, which would lose this clear message.
    if (fs::is_directory(path, ec))
        throw CommandError{"cannot read '" + path.string() + "': Is a directory"};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CommandError{"cannot read '" + path.string() + "': " + std::strerror(errno)};
    // One read into a buffer of the file's size; a file that grows meanwhile is read on.
    std::string text;
    // When the size is unknown or 0 the buffer is skipped, and the stream copy below reads
    // whatever there is.
    std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A file that shrank after its size was taken must not leave zero bytes at the end: with a
        // size of 100 and 90 bytes read, the text is cut to 90.
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Reading exactly the expected count does not touch the end of the file, so the stream is
    // still good and any added bytes are picked up here. A short read has already set the end flag
    // and skips this.
    if (!in.bad() && in.good()) {
        std::ostringstream rest;
        rest << in.rdbuf();
        text += std::move(rest).str();
    }
    // Reaching the end sets other flags; only the bad flag means that the reading itself failed.
    if (in.bad())
        throw CommandError{"cannot read '" + path.string() + "': read error"};
    return text;
}

// The file's text as the map list sees it: a leading byte-order mark is not part of it (the
// readers skip it, the hash must not see it).
std::string_view MapText(std::string_view text) {
    // Text shorter than three bytes is fine: substr returns what there is and the comparison
    // fails. The result is a view, so the caller's text must outlive it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

// The name alone decides, not the content: "house.MAP" is packed, "house.json" or a file without
// an extension is plain.
bool IsPacked(const fs::path& path) {
    return EqualsIgnoreCase(path.extension().string(), ".map");
}

// Reads a plain (.json and anything else) or packed (.map) map file.
World LoadMap(const fs::path& path) {
    // `file` owns the bytes that `text` views, so it has to stay alive until the reader returns.
    const std::string file = ReadWholeFile(path);
    std::string_view text = MapText(file);
    try {
        return IsPacked(path) ? mapdata::WorldRaw::Read(text) : World::Read(text);
    } catch (const mapdata::MapReadError& e) {
        // Parse failures become a CommandError with the path in front, so that Run reports them
        // like any other failure.
        throw CommandError{path.string() + ": " + e.what()};
    }
}

// Writes `text` to `output` through a temporary file renamed over it, or to `out` when empty.
void Emit(const std::string& text, const std::string& output, std::ostream& out) {
    if (output.empty()) {
        out << text;
        return;
    }
    fs::path target(output);
    fs::path temp = target;
    // The suffix is appended to the whole name, "a.map" becoming "a.map.tmp". The temporary file
    // thus sits in the target's own folder, and the rename need not cross file systems.
    temp += ".tmp";
    {
        // The inner block closes the file before the rename, which some platforms refuse for an
        // open file.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            throw CommandError{"cannot write '" + temp.string() + "': " + std::strerror(errno)};
        file << text;
        // Flushing brings buffered write errors, such as a full disk, to light before the old
        // target is replaced.
        file.flush();
        if (!file) {
            std::error_code ignore;
            fs::remove(temp, ignore);
            throw CommandError{"cannot write '" + temp.string() + "'"};
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignore;
        // A failed rename leaves no temporary file behind; an error while removing it is ignored
        // so that the rename's own error is the one reported.
        fs::remove(temp, ignore);
        throw CommandError{"cannot write '" + target.string() + "': " + ec.message()};
    }
}

// The direction of the stair portal somewhere in a template's object tree: +1 up, -1 down, 0 when
// it has none (a portal leads up when its nextFloorIndex, 1 unless given, is above 0).
int PortalDirection(const nlohmann::json& object) {
    // An object's own components are searched before its children, depth first, and the first
    // portal found decides. A missing or non-array "components" counts as having none.
    if (const auto components = object.find("components");
        components != object.end() && components->is_array()) {
        for (const nlohmann::json& c : *components) {
            if (!c.is_object() || c.value("type", "") != "Portal")
                continue;
            int next = 1;
            if (const auto fields = c.find("fields"); fields != c.end() && fields->is_object())
                next = fields->value("nextFloorIndex", 1);
            // A nextFloorIndex of 2 gives +1, while 0 and -1 both give -1, so a portal never
            // yields the 0 that stands for no portal.
            return next > 0 ? 1 : -1;
        }
    }
    if (const auto children = object.find("children");
        children != object.end() && children->is_array()) {
        for (const nlohmann::json& child : *children) {
            if (int d = child.is_object() ? PortalDirection(child) : 0)
                return d;
        }
    }
    return 0;
}

// The stairs among the installed templates, by lower-case template name; empty when the
// templates folder cannot be read.
std::map<std::string, int> InstalledStairs() {
    std::map<std::string, int> stairs;
    // With the error code passed in, a folder that cannot be opened yields no entries instead of
    // throwing.
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(Assets::Resolve("templates"), ec)) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // With exceptions off, malformed JSON gives a discarded value that is not an object, so
        // the check below skips that file and the scan goes on.
        nlohmann::json t = nlohmann::json::parse(in, nullptr, false);
        if (!t.is_object() || !t.contains("template") || !t["template"].is_string())
            continue;
        // Templates without a portal are left out; the lookup in ReportFindings answers 0 for
        // names it does not find.
        if (int d = PortalDirection(t))
            stairs[ToLower(t["template"].get<std::string>())] = d;
    }
    return stairs;
}

// Lists the findings of a map as "FILE: error: ..." and "FILE: warning: ..." lines; returns the
// number of errors.
std::size_t ReportFindings(const std::string& file, const World& w, std::ostream& err) {
    const std::map<std::string, int> stairs = InstalledStairs();
    const mapdata::StairDirection direction = [&stairs](std::string_view name) {
        auto found = stairs.find(ToLower(name));
        return found == stairs.end() ? 0 : found->second;
    };
    std::size_t errors = 0;
    // With no stairs known, a default StairDirection is passed instead of a lookup that would
    // answer 0 for every name.
    for (const mapdata::MapFinding& f :
         mapdata::ValidateMap(w, stairs.empty() ? mapdata::StairDirection{} : direction)) {
        const bool error = f.severity == mapdata::MapFinding::Severity::Error;
        errors += error ? 1 : 0;
        err << file << (error ? ": error: " : ": warning: ") << f.message << "\n";
    }
    return errors;
}

// Keeps a null string distinguishable from an empty one in the output.
std::string Text(const mapdata::NullableString& s) {
    return s ? *s : std::string("(null)");
}

std::size_t CountObjects(const World& w) {
    std::size_t n = 0;
    for (const auto& f : w.worldData)
        n += f.props.size();
    return n;
}

// The hash is passed in because it is computed from the file's text, which a World no longer
// holds.
void PrintInfo(const World& w, const std::string& hash, std::ostream& out) {
    const auto& m = w.mapInfo;
    out << "name: " << Text(m.mapName) << "\n";
    out << "id: " << Text(m.mapID) << "\n";
    out << "version: " << Text(m.version) << "\n";
    out << "author: " << Text(m.author) << "\n";
    out << "description: " << Text(m.description) << "\n";
    out << "updated: " << Text(m.dateUpdated) << "\n";
    out << "votes: +" << m.upvotes << " -" << m.downvotes << "\n";
    out << "generators required: " << m.maxGenerators << "\n";
    out << "floors: " << w.worldData.size() << "\n";
    for (const auto& f : w.worldData) {
        out << "  floor " << f.index << ": " << f.width << " x " << f.height << ", "
            << f.props.size() << " objects" << (f.hiddenFloor ? ", hidden" : "") << "\n";
    }
    out << "survivor spawn points: " << w.playerSpawnPoints.size() << "\n";
    for (const auto& p : w.playerSpawnPoints) {
        out << "  floor " << p.floor << " at (" << p.position.x << ", " << p.position.y << ")\n";
    }
    out << "enemy spawn points: " << w.enemySpawnPoints.size() << "\n";
    for (const auto& e : w.enemySpawnPoints) {
        out << "  " << Text(e.enemyType) << " on floor " << e.floor << ", spawn type "
            << static_cast<int>(e.spawnType) << ", id " << e.id << "\n";
    }
    out << "hash: " << hash << "\n";
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Map file tool: validate, hash, normalize, pack, unpack and describe maps.",
                 "hollowfen-map"};
    app.require_subcommand(1, 1);
    // Shared by all the subcommands, which is sound because exactly one may be given. The options
    // hold references to them, so they must outlive the parse.
    std::string file, output;
    auto addFile = [&](CLI::App* cmd) { cmd->add_option("FILE", file, "map file")->required(); };
    auto addOutput = [&](CLI::App* cmd) {
        cmd->add_option("-o,--output", output, "write here (atomically) instead of stdout");
    };
    CLI::App* validate = app.add_subcommand(
        "validate", "read a plain (.json) or packed (.map) map and check its limits and contents");
    CLI::App* check = app.add_subcommand(
        "check", "list what keeps a map from being played and won (exit 1 on a blocking problem)");
    CLI::App* hash = app.add_subcommand("hash", "print the map hash of the file's text");
    CLI::App* normalize = app.add_subcommand("normalize", "print the map in its plain form");
    CLI::App* pack = app.add_subcommand("pack", "convert a map to the packed form");
    CLI::App* unpack = app.add_subcommand("unpack", "convert a packed map to the plain form");
    CLI::App* info = app.add_subcommand("info", "describe a map");
    CLI::App* thumbnail =
        app.add_subcommand("thumbnail", "draw the plan of the map's ground floor as a PNG");
    for (CLI::App* cmd : {validate, check, hash, normalize, pack, unpack, info, thumbnail})
        addFile(cmd);
    for (CLI::App* cmd : {normalize, pack, unpack})
        addOutput(cmd);
    int thumbnailSize = THUMBNAIL_SIZE;
    thumbnail->add_option("-o,--output", output, "the PNG to write (atomically)")->required();
    thumbnail->add_option("--size", thumbnailSize, "side of the square picture in pixels")
        ->check(CLI::Range(MIN_THUMBNAIL_SIZE, MAX_THUMBNAIL_SIZE));

    // An empty filter returns every declared subcommand; the overload without arguments would give
    // only the parsed ones.
    const std::vector<CLI::App*> commands = app.get_subcommands({});
    // Catches an unknown first word before the parser does, to name it in the message. Empty
    // arguments and options such as --help go on to the parser.
    if (!args.empty() && !args[0].empty() && args[0][0] != '-' &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const CLI::App* c) { return c->get_name() == args[0]; })) {
        err << "hollowfen-map: unknown command '" << args[0] << "'\n" << USAGE << "\n";
        return EXIT_USAGE;
    }
    try {
        // CLI11 takes a vector of arguments from its back, so {"hash", "a.json"} is handed over as
        // {"a.json", "hash"}.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // The help request is itself a kind of ParseError, so its handler has to come first or
        // asking for help would end as a usage error.
        out << app.help();
        return EXIT_OK;
    } catch (const CLI::ParseError& e) {
        err << "hollowfen-map: " << e.what() << "\n" << USAGE << "\n";
        return EXIT_USAGE;
    }

    try {
        if (validate->parsed()) {
            World w = LoadMap(file);
            // Warnings are listed but do not fail the command; one error or more ends it with exit
            // code 1 and nothing on `out`.
            if (std::size_t errors = ReportFindings(file, w, err)) {
                throw CommandError{file + ": not a valid map (" + std::to_string(errors) +
                                   (errors == 1 ? " error)" : " errors)")};
            }
            out << file << ": ok, \"" << Text(w.mapInfo.mapName) << "\" (id "
                << Text(w.mapInfo.mapID) << "), " << w.worldData.size() << " floors, "
                << CountObjects(w) << " objects, " << w.playerSpawnPoints.size()
                << " survivor spawn points, " << w.enemySpawnPoints.size()
                << " enemy spawn points\n";
        } else if (check->parsed()) {
            World w = LoadMap(file);
            const std::vector<mapdata::MapProblem> problems =
                mapdata::CheckPlayable(w, mapdata::PlayCatalogue::Installed());
            // Blocking problems go to `err` and mere warnings to `out`; all are listed before the
            // command fails.
            for (const mapdata::MapProblem& p : problems)
                (p.blocking ? err : out) << file << ": " << (p.blocking ? "problem: " : "warning: ")
                                         << p.message << "\n";
            if (mapdata::HasBlockingProblem(problems))
                throw CommandError{file + ": the map cannot be played as it is"};
            out << file << ": playable\n";
        } else if (hash->parsed()) {
            // The temporary string lives until the end of this statement, long enough for the view
            // MapText makes of it.
            std::optional<std::string> h = World::CalculateHash(MapText(ReadWholeFile(file)));
            if (!h)
                throw CommandError{file + ": the hash could not be computed"};
            out << *h << "\n";
        } else if (normalize->parsed() || unpack->parsed()) {
            // One branch serves both commands, since LoadMap picks the reader by extension and the
            // output is plain either way.
            World w = LoadMap(file);
            Emit(World::Write(w), output, out);
        } else if (pack->parsed()) {
            World w = LoadMap(file);
            Emit(mapdata::WorldRaw::Write(w), output, out);
        } else if (thumbnail->parsed()) {
            World w = LoadMap(file);
            const Image img = ui::minimap::RenderThumbnail(
                w, ui::minimap::PlanCatalogue::Installed(), thumbnailSize);
            if (img.Empty())
                throw CommandError{file + ": the map has no floor to draw"};
            try {
                img.SavePng(output);
            } catch (const std::runtime_error& e) {
                // Rethrown as a CommandError so that a failed save ends with exit code 1 like a
                // failed Emit.
                throw CommandError{"cannot write '" + output + "': " + e.what()};
            }
            out << output << ": " << img.Width() << " x " << img.Height() << " thumbnail of \""
                << Text(w.mapInfo.mapName) << "\"\n";
        } else if (info->parsed()) {
            World w = LoadMap(file);
            // The file is read a second time, as LoadMap keeps only the parsed map. A hash that
            // cannot be computed shows as "(none)" here, whereas the hash command fails.
            PrintInfo(w, World::CalculateHash(MapText(ReadWholeFile(file))).value_or("(none)"),
                      out);
        }
    } catch (const CommandError& e) {
        err << "hollowfen-map: " << e.message << "\n";
        return EXIT_ERROR;
    }
    return EXIT_OK;
}

}  // namespace hf::mapcli
