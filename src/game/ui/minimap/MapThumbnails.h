// Thumbnails of the known maps for the menus: the plan of a map's ground floor, drawn once and
// kept in the data folder as "thumbnails/<map hash>.png", so later runs only read the file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/render/Image.h"

#include "game/mapdata/MapRecords.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace hf::ui::minimap {

class PlanCatalogue;

class MapThumbnails {
public:
    // Folder below the data folder, and the side of a thumbnail in pixels.
    static constexpr const char* FOLDER = "thumbnails";
    static constexpr int SIZE = 128;

    // Thumbnails cached in `folder` (created when the first one is written), drawn with the
    // templates of `catalogue` (borrowed; the installed ones when null).
    explicit MapThumbnails(std::filesystem::path folder, const PlanCatalogue* catalogue = nullptr);
    ~MapThumbnails();
    MapThumbnails(const MapThumbnails&) = delete;
    MapThumbnails& operator=(const MapThumbnails&) = delete;

    // The thumbnail of the map with this hash: kept in memory, else read from its file, else
    // drawn from `world` and written to the file. Null when there is no picture (no file and
    // no world, or a map without floors). A hash that is not a plain hex text (it may come
    // from the network) is drawn but never names a file.
    const Image* Get(std::string_view hash, const mapdata::World* world);
    // The thumbnail as a texture of `renderer` (made once per hash); null as Get.
    SDL_Texture* Texture(std::string_view hash, const mapdata::World* world,
                         SDL_Renderer* renderer);

    // The cache file of a hash; empty for a hash that may not name a file.
    std::filesystem::path FileOf(std::string_view hash) const;
    // Thumbnails drawn and read from files so far.
    int Drawn() const { return drawn_; }
    int Read() const { return read_; }

private:
    struct Entry {
        Image image;
        std::shared_ptr<SDL_Texture> texture;
        SDL_Renderer* renderer = nullptr;
    };
    std::filesystem::path folder_;
    const PlanCatalogue* catalogue_;
    std::map<std::string, Entry, std::less<>> entries_;
    int drawn_ = 0;
    int read_ = 0;
};

// The menu scene's thumbnails (textures die with the scene, before the renderer): the data
// folder's cache, found by the menus' drawing through Current().
class MapThumbnailCache : public Component {
public:
    // The live cache of the current scene, or null.
    static MapThumbnailCache* Current();
    // The cache (made on Awake in the Engine's data folder, or the process's).
    MapThumbnails& thumbnails() { return *thumbnails_; }

    void Awake() override;
    void OnDestroy() override;

private:
    std::unique_ptr<MapThumbnails> thumbnails_;
};

}  // namespace hf::ui::minimap
