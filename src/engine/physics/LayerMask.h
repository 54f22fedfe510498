// Named layers 0..31 shared by every physics world of the process, and masks built from them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace hf {

// A set of layers: bit i for layer i.
class LayerMask {
public:
    static constexpr int LAYER_COUNT = 32;
    static constexpr std::uint32_t EVERYTHING = 0xFFFFFFFFu;

    // Gives layer (0..31) a name; an empty name frees it. Names are unique ignoring case.
    // Throws std::out_of_range for a bad layer, std::invalid_argument for a name in use.
    static void SetLayerName(int layer, std::string_view name);
    // The name of a layer, empty when unnamed or out of range.
    static std::string LayerToName(int layer);
    // The layer named name (ignoring case), or -1.
    static int NameToLayer(std::string_view name);
    // The mask of the named layers; throws std::invalid_argument for an unknown name.
    static std::uint32_t GetMask(std::initializer_list<std::string_view> names);
    // Forgets every name except layer 0, "Default" (tests).
    static void ResetNames();
};

}  // namespace hf
