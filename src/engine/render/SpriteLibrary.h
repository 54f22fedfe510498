#pragma once
// Sprites by name from a folder (assets/sprites/): PNG and SVG through SDL2_image.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Image.h"
#include "engine/render/Sprite.h"

struct SDL_Renderer;

namespace hf {

// Finds, loads and caches sprites for one SDL renderer.
//
// Names are the path below the root without extension, with '/' separators, matched ignoring
// case ("Demo/Floor" finds demo/floor.svg); a bare file name ("floor") also matches when no other
// file has that name. An optional sidecar "<file>.json" beside a picture sets pixelsPerUnit, pivot
// [x, y], border [left, bottom, right, top] and grid [columns, rows]; a grid cuts the picture into
// frames named "<name>_0", "<name>_1", ... (row by row from the top left).
class SpriteLibrary {
public:
    // Indexes `root` (recursively); nothing is loaded until asked for. The renderer is borrowed.
    SpriteLibrary(SDL_Renderer* renderer, std::filesystem::path root);
    ~SpriteLibrary();
    SpriteLibrary(const SpriteLibrary&) = delete;
    SpriteLibrary& operator=(const SpriteLibrary&) = delete;

    // The sprite with this name, loaded on first use; null when no file has that name or the file
    // cannot be read (logged once per name unless quiet).
    SpritePtr Get(std::string_view name, bool quiet = false);
    // True when a file is indexed under this name (without loading it).
    bool Contains(std::string_view name) const;
    // Every indexed name (lower case, full paths), sorted.
    std::vector<std::string> Names() const;
    // Adds (or replaces) a sprite made from pixels in memory, e.g. a generated shape.
    SpritePtr Add(std::string_view name, const Image& image, float pixelsPerUnit = 64.0f);
    // A 1x1 white sprite of one world unit (useful for rectangles and particles).
    SpritePtr White();

    // The renderer the textures belong to.
    SDL_Renderer* Renderer() const { return renderer; }

private:
    SpritePtr LoadFile(const std::string& key, const std::filesystem::path& file);

    SDL_Renderer* renderer;
    // Expires with the library; texture deleters check it (see MakeTexture).
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::filesystem::path root;
    // lower-case name -> file; full relative names and unique bare names.
    std::map<std::string, std::filesystem::path, std::less<>> files;
    // Loaded sprites, and null entries for names that failed (so they are reported once).
    std::map<std::string, SpritePtr, std::less<>> loaded;
};

}  // namespace hf
