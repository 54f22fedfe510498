/*
 * Keeps one process-wide table of 32 layer names and turns names into layer indices and bit masks.
 * SetLayerName looks a name up before storing it, so NameToLayer has at most one match to find.
 * GetMask builds on the same lookup and throws where NameToLayer would return -1.
 */
#include "engine/physics/LayerMask.h"

#include <array>
#include <stdexcept>

#include "engine/core/Strings.h"

namespace hf {

namespace {
std::array<std::string, LayerMask::LAYER_COUNT>& Names() {
    // Built on the first call, so layer 0 has its name before any caller reads the table.
    static std::array<std::string, LayerMask::LAYER_COUNT> names = [] {
        std::array<std::string, LayerMask::LAYER_COUNT> n;
        n[0] = "Default";
        return n;
    }();
    return names;
}
}  // namespace

void LayerMask::SetLayerName(int layer, std::string_view name) {
    if (layer < 0 || layer >= LAYER_COUNT)
        throw std::out_of_range("LayerMask::SetLayerName: layer " + std::to_string(layer));
    if (!name.empty()) {
        int other = NameToLayer(name);
        // A layer may take its own name again, for instance to change its case.
        if (other >= 0 && other != layer) {
            throw std::invalid_argument("LayerMask::SetLayerName: \"" + std::string(name) +
                                        "\" already names layer " + std::to_string(other));
        }
    }
    Names()[layer] = std::string(name);
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= LAYER_COUNT)
        return {};
    return Names()[layer];
}

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty())
        return -1;
    for (int i = 0; i < LAYER_COUNT; ++i) {
        if (EqualsIgnoreCase(Names()[i], name))
            return i;
    }
    return -1;
}

std::uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (std::string_view name : names) {
        int layer = NameToLayer(name);
        if (layer < 0)
            throw std::invalid_argument("LayerMask::GetMask: unknown layer \"" + std::string(name) +
                                        "\"");
        // Layers 0 and 5 give 1 | 32 = 33; a repeated name changes nothing.
        mask |= 1u << layer;
    }
    return mask;
}

void LayerMask::ResetNames() {
    for (std::string& n : Names())
        n.clear();
    Names()[0] = "Default";
}

}  // namespace hf
