/*
 * Keeps the current footstep set in step with the floor tiles being touched. AddTile and
 * RemoveTile edit the contact list and then call Refresh, which looks up the last tile's sprite in
 * the table. Awake must supply the table first; until then Refresh leaves the current set alone.
 */
#include "game/audio/TileFootstep.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/render/SpriteRenderer.h"

namespace hf::audio {

namespace {
std::string_view LastPart(std::string_view s) {
    auto slash = s.find_last_of('/');
    return slash == std::string_view::npos ? s : s.substr(slash + 1);
}
}  // namespace

const TileAudio& TileFootstepData::Find(std::string_view sprite) const {
    // Whole names are tried over the full table before last parts, so an exact entry wins even
    // when it stands later. With "old/wood" before "tiles/wood", the sprite "tiles/wood" gets the
    // second entry.
    for (const TileAudio& t : tileAudios) {
        if (EqualsIgnoreCase(t.tileSprite, sprite))
            return t;
    }
    for (const TileAudio& t : tileAudios) {
        if (EqualsIgnoreCase(LastPart(t.tileSprite), LastPart(sprite)))
            return t;
    }
    return defaultTileAudio;
}

TileFootstepData TileFootstepData::Parse(std::string_view json) {
    TileFootstepData d;
    try {
        nlohmann::json doc = nlohmann::json::parse(json);
        // This exception is not a JSON one, so it passes the catch below unchanged and its prefix
        // is not added twice.
        if (!doc.is_object())
            throw std::runtime_error("footstep table: not an object");
        // The sprite may be missing, as in the default entry, but a missing audioSetName throws
        // and rejects the whole table.
        auto read = [](const nlohmann::json& j) {
            return TileAudio{j.value("tileSprite", std::string()),
                             j.at("audioSetName").get<std::string>()};
        };
        d.defaultTileAudio = read(doc.at("defaultTileAudio"));
        for (const auto& t : doc.value("tileAudios", nlohmann::json::array()))
            d.tileAudios.push_back(read(t));
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("footstep table: ") + e.what());
    }
    return d;
}

TileFootstepData TileFootstepData::Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("footstep table: cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

void TileFootstep::Awake() {
    if (!tileFootstepData) {
        try {
            tileFootstepData = std::make_shared<TileFootstepData>(
                TileFootstepData::Load(Assets::Resolve(TileFootstepData::DEFAULT_FILE)));
        } catch (const std::exception& e) {
            Log::Error(std::string("FOOTSTEPS: ") + e.what());
            // An empty table stands in for one that could not be read, so later lookups give an
            // empty default set and loading errors do not leave Awake.
            tileFootstepData = std::make_shared<TileFootstepData>();
        }
    }
    currentTileAudioSet = tileFootstepData->defaultTileAudio;
    floorTiles.clear();
}

void TileFootstep::AddTile(GameObject& tile) {
    floorTiles.emplace_back(tile);
    Refresh();
}

void TileFootstep::RemoveTile(GameObject& tile) {
    for (auto it = floorTiles.rbegin(); it != floorTiles.rend(); ++it) {
        if (it->Get() == &tile) {
            // A reverse iterator's base is one element further on, so the iterator is advanced
            // first to make erase hit the matched tile.
            floorTiles.erase(std::next(it).base());
            break;
        }
    }
    Refresh();
}

void TileFootstep::Refresh() {
    // Destroyed tiles go first, since the code below dereferences the last entry.
    std::erase_if(floorTiles, [](const Ref<GameObject>& t) { return !t; });
    if (!tileFootstepData)
        return;
    if (floorTiles.empty()) {
        currentTileAudioSet = tileFootstepData->defaultTileAudio;
        return;
    }
    const SpriteRenderer* r = floorTiles.back()->GetComponent<SpriteRenderer>();
    currentTileAudioSet =
        r != nullptr ? tileFootstepData->Find(r->spriteName()) : tileFootstepData->defaultTileAudio;
}

}  // namespace hf::audio
