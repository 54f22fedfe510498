/*
 * Finds the map files on disk and feeds them into a MapDataList. ScanMaps has the list reset
 * itself to the built-in maps, then runs ScanFolder over the editor folder and the download
 * folder; each file is read, parsed in the form its type calls for and handed to AddMap. The store
 * keeps no record of what it found: the list is the only result, and deleting a file does not
 * change it.
 */
#include "game/core/LocalMapStore.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include "game/core/MapDataList.h"
#include "game/mapdata/PackedMap.h"

namespace hf::core {
namespace {

namespace fs = std::filesystem;
using mapdata::MapInfo;
using mapdata::World;

// Regular files of `folder` with exactly this extension, in file name order (none when the
// folder is missing).
std::vector<fs::path> FilesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        Log::Warning("CANNOT LIST '" + folder.string() + "': " + ec.message());
        return files;
    }
    for (const auto& entry : it) {
        // A failed type query makes is_regular_file return false, so that entry is left out
        // without an exception. The extension comparison is case-sensitive: "a.JSON" does not
        // match ".json".
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && entry.path().extension() == extension)
            files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting keeps the list order, and so which
    // duplicate is found first, the same between scans.
    std::sort(files.begin(), files.end());
    return files;
}

void ScanFolder(MapDataList& list, const fs::path& folder, std::string_view extension,
                MapInfo::MapFileType type) {
    for (const fs::path& file : FilesWithExtension(folder, extension)) {
        // The try sits inside the loop so that one bad file costs only itself.
        try {
            std::string text = ReadFileOrThrow(file);
            // Read as text: a byte-order mark is not part of it.
            if (text.rfind("\xEF\xBB\xBF", 0) == 0)
                text.erase(0, 3);
            auto world = std::make_shared<World>(type == MapInfo::MapFileType::Workshop
                                                     ? mapdata::WorldRaw::Read(text)
                                                     : World::Read(text));
            // The text is passed along because AddMap hashes it, here without its byte-order mark.
            // The last argument is the full path, the form DeleteLocalMap takes.
            list.AddMap(file.filename().string(), std::move(world), text, type, file.string());
        } catch (const std::exception& e) {
            Log::Error("CANNOT LOAD MAP: '" + file.string() + "' - " + e.what());
        }
    }
}

}  // namespace

void LocalMapStore::CreateMapDirectory() const {
    try {
        fs::create_directories(DownloadFolder());
        fs::create_directories(EditorFolder());
    } catch (const std::exception& e) {
        Log::Error(e.what());
        throw;
    }
}

void LocalMapStore::ScanMaps(MapDataList& list) const {
    // Has to run first because it empties the list. If a built-in map throws, neither folder is
    // scanned.
    list.ScanDetails();
    Log::Info("CHECKING EDITOR MAPS ON: '" + EditorFolder().string() + "'");
    ScanFolder(list, EditorFolder(), ".json", MapInfo::MapFileType::Local);
    Log::Info("CHECKING PROD MAPS ON: '" + DownloadFolder().string() + "'");
    ScanFolder(list, DownloadFolder(), ".map", MapInfo::MapFileType::Workshop);
}

bool LocalMapStore::CheckHash(const MapDataList& list, std::string_view md5) {
    return list.FindByHash(md5) != nullptr;
}

void LocalMapStore::DeleteLocalMap(const std::string& fileName) {
    std::error_code ec;
    // A missing file is not an error to fs::remove: it returns false and leaves ec clear, hence
    // the separate branch below.
    bool removed = fs::remove(fileName, ec);
    if (ec) {
        Log::Error("CANNOT DELETE MAP: '" + fileName + "' - " + ec.message());
    } else if (!removed) {
        Log::Error("CANNOT DELETE MAP: '" + fileName + "' - no such file");
    }
}

}  // namespace hf::core
