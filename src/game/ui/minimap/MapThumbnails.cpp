/*
 * Serves map thumbnails from memory, then from PNG files named by hash, then by drawing the map.
 * Get fills an entry's image, and Texture builds on that same entry, uploading the image when the
 * given renderer has no texture of it yet. MapThumbnailCache ties one such store to a component's
 * life: Awake creates and publishes it, OnDestroy withdraws it and drops its images and textures.
 */
#include "game/ui/minimap/MapThumbnails.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include <SDL.h>

#include "engine/core/DataFolder.h"
#include "engine/core/Log.h"

#include "game/core/Engine.h"
#include "game/ui/minimap/MapPlan.h"

namespace hf::ui::minimap {

namespace {

// An MD5 (or longer) digest in hex: the only texts allowed to name a cache file.
bool IsHexDigest(std::string_view hash) {
    // Hex digits include no separators or dots, so the name cannot lead out of the folder. The
    // unsigned char matters because isxdigit is undefined for negative values.
    return !hash.empty() && hash.size() <= 128 &&
           std::all_of(hash.begin(), hash.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace

MapThumbnails::MapThumbnails(std::filesystem::path folder, const PlanCatalogue* catalogue)
    : folder_(std::move(folder)), catalogue_(catalogue) {}

MapThumbnails::~MapThumbnails() = default;

std::filesystem::path MapThumbnails::FileOf(std::string_view hash) const {
    // An empty path makes Get skip both reading and writing, which leaves that thumbnail in memory
    // only.
    if (!IsHexDigest(hash) || folder_.empty())
        return {};
    return folder_ / (std::string(hash) + ".png");
}

const Image* MapThumbnails::Get(std::string_view hash, const mapdata::World* world) {
    // A stored entry with an empty image records that the map has no picture, so it is not drawn
    // again.
    if (auto found = entries_.find(hash); found != entries_.end())
        return found->second.image.Empty() ? nullptr : &found->second.image;
    Entry entry;
    const std::filesystem::path file = FileOf(hash);
    std::error_code ec;
    if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
        try {
            entry.image = Image::LoadFile(file.string());
            // Counted only after a successful load. When loading throws, the image stays empty and
            // the drawing below takes over, writing the file anew.
            ++read_;
        } catch (const std::runtime_error& e) {
            Log::Warning(std::string("THUMBNAIL: cannot read ") + file.string() + ": " + e.what());
        }
    }
    if (entry.image.Empty() && world != nullptr) {
        entry.image = RenderThumbnail(
            *world, catalogue_ != nullptr ? *catalogue_ : PlanCatalogue::Installed(), SIZE);
        // Counts every drawing attempt, including one that gives an empty image.
        ++drawn_;
        if (!entry.image.Empty() && !file.empty()) {
            try {
                std::filesystem::create_directories(folder_);
                entry.image.SavePng(file.string());
            } catch (const std::exception& e) {
                // A failed write costs only the copy on disk; the image is still stored and
                // returned.
                Log::Warning(std::string("THUMBNAIL: cannot write ") + file.string() + ": " +
                             e.what());
            }
        }
    }
    // Without a picture and without a world nothing is remembered: the map may arrive later.
    if (entry.image.Empty() && world == nullptr)
        return nullptr;
    // Map nodes do not move, so the returned pointer stays valid when other thumbnails are added.
    auto& stored = entries_[std::string(hash)] = std::move(entry);
    return stored.image.Empty() ? nullptr : &stored.image;
}

SDL_Texture* MapThumbnails::Texture(std::string_view hash, const mapdata::World* world,
                                    SDL_Renderer* renderer) {
    if (renderer == nullptr)
        return nullptr;
    const Image* img = Get(hash, world);
    if (img == nullptr)
        return nullptr;
    // The lookup cannot fail: Get returns a picture only from a stored entry.
    Entry& e = entries_.find(hash)->second;
    // A texture belongs to the renderer that made it, so another renderer needs a new one;
    // assigning it releases the entry's hold on the old one.
    if (!e.texture || e.renderer != renderer) {
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, img->Width(), img->Height());
        if (t == nullptr)
            return nullptr;
        // The pitch is in bytes, four per pixel: 512 for a width of 128.
        SDL_UpdateTexture(t, nullptr, img->Pixels().data(), img->Width() * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        e.texture = std::shared_ptr<SDL_Texture>(t, SDL_DestroyTexture);
        e.renderer = renderer;
    }
    return e.texture.get();
}

namespace {
MapThumbnailCache* currentCache = nullptr;
}  // namespace

MapThumbnailCache* MapThumbnailCache::Current() {
    return currentCache;
}

void MapThumbnailCache::Awake() {
    // The Engine's map store lives in the data folder it was given; without any folder the
    // thumbnails are kept in memory only.
    std::filesystem::path folder;
    // If finding the folder throws, the path stays empty and the component still gets a working
    // store.
    try {
        folder = (core::Engine::main != nullptr
                      ? core::Engine::main->localMapStore().EditorFolder().parent_path()
                      : DataFolder::Get()) /
                 MapThumbnails::FOLDER;
    } catch (const std::runtime_error& e) {
        Log::Warning(std::string("THUMBNAIL: no data folder: ") + e.what());
    }
    thumbnails_ = std::make_unique<MapThumbnails>(folder);
    // Published only once the store exists, so users of Current() can call thumbnails() straight
    // away.
    currentCache = this;
}

void MapThumbnailCache::OnDestroy() {
    // Another cache may have woken before this one is destroyed; its pointer must then stay in
    // place.
    if (currentCache == this)
        currentCache = nullptr;
    thumbnails_.reset();
}

}  // namespace hf::ui::minimap
