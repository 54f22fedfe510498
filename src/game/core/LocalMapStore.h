#pragma once
// The map files kept on disk: editor maps (plain form) in "map-editor" and downloaded maps
// (packed form) in "custom-maps", both in the persistent data folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace hf::core {

class MapDataList;

class LocalMapStore {
public:
    static constexpr const char* EDITOR_FOLDER = "map-editor";
    static constexpr const char* DOWNLOAD_FOLDER = "custom-maps";

    // A store below `dataFolder` (normally DataFolder::Get()).
    explicit LocalMapStore(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::filesystem::path EditorFolder() const { return dataFolder_ / EDITOR_FOLDER; }
    std::filesystem::path DownloadFolder() const { return dataFolder_ / DOWNLOAD_FOLDER; }

    // Creates "custom-maps" and then "map-editor" when missing; an error is logged and
    // rethrown (std::filesystem::filesystem_error).
    void CreateMapDirectory() const;
    // Rebuilds `list`: its built-in maps (a bad one throws), then every *.json of the editor
    // folder as Local and every *.map of the download folder as Workshop, each folder in file
    // name order. A file that cannot be read or parsed is logged and skipped.
    void ScanMaps(MapDataList& list) const;
    // True when some map of `list` has exactly this hash.
    static bool CheckHash(const MapDataList& list, std::string_view md5);
    // Deletes a map file (full path); a failure, a missing file included, is only logged.
    static void DeleteLocalMap(const std::string& fileName);

private:
    std::filesystem::path dataFolder_;
};

}  // namespace hf::core
