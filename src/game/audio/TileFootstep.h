// Which footstep sound set a character's steps use: the set of the floor tile touched last
// (by the sprite the tile draws now), the default set when no tile is touched or the sprite
// has no entry. The footstep animation events play currentTileAudioSet.audioSetName.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf {
class GameObject;
}

namespace hf::audio {

// A tile sprite and the footstep set played on it.
struct TileAudio {
    std::string tileSprite;
    std::string audioSetName;
};

// The footstep table (a data asset, assets/audio/footsteps.json).
class TileFootstepData {
public:
    static constexpr const char* DEFAULT_FILE = "audio/footsteps.json";
    TileAudio defaultTileAudio;
    std::vector<TileAudio> tileAudios;

    // The first entry whose sprite is `sprite` ignoring case (a path also matches by its last
    // part: "tiles/wood_dark" finds "wood_dark"), else defaultTileAudio.
    const TileAudio& Find(std::string_view sprite) const;
    // Reads the table; throws std::runtime_error with the reason when it is not one.
    static TileFootstepData Parse(std::string_view json);
    static TileFootstepData Load(const std::filesystem::path& file);
};

class TileFootstep : public Component {
public:
    // The table; read from DEFAULT_FILE in Awake when not set.
    std::shared_ptr<TileFootstepData> tileFootstepData;
    // Floor tiles touched now, in order of contact (a tile object may appear more than once).
    std::vector<Ref<GameObject>> floorTiles;
    // The set the next footstep plays.
    TileAudio currentTileAudioSet;

    // A floor tile was entered / left (the last contact with it is removed), then Refresh.
    void AddTile(GameObject& tile);
    void RemoveTile(GameObject& tile);
    // currentTileAudioSet from the last touched tile's drawn sprite, or the default.
    void Refresh();

    void Awake() override;
};

}  // namespace hf::audio
