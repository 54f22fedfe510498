/*
 * Keeps the shared list of sorting layer names and turns a renderer's layer name into its position
 * there. Enabling a renderer numbers it and adds it to the registry; disabling removes it.
 * Replacing the list bumps a counter that renderers compare at their next lookup, so cached
 * positions refresh without visiting them.
 */
#include "engine/render/Renderer2D.h"

#include "engine/core/Strings.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/SpriteLibrary.h"

namespace hf {

namespace {
std::vector<std::string>& LayerList() {
    static std::vector<std::string> names{"Default"};
    return names;
}
std::uint64_t& LayerGeneration() {
    static std::uint64_t g = 1;
    return g;
}
std::uint64_t nextSerial = 1;
}  // namespace

void SortingLayers::Set(std::vector<std::string> names) {
    bool hasDefault = false;
    for (const auto& n : names)
        hasDefault |= ToLower(n) == "default";
    if (!hasDefault)
        names.insert(names.begin(), "Default");
    LayerList() = std::move(names);
    ++LayerGeneration();
}

const std::vector<std::string>& SortingLayers::Names() {
    return LayerList();
}

int SortingLayers::IndexOf(std::string_view name) {
    const std::string key = ToLower(name);
    const auto& list = LayerList();
    int def = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string n = ToLower(list[i]);
        if (n == key)
            return static_cast<int>(i);
        if (n == "default")
            def = static_cast<int>(i);
    }
    // With the layers Back, Default, Front, an unknown name gives 1, the position of Default, not
    // 0.
    return def;
}

int Renderer2D::SortingLayerIndex() const {
    // The cache also holds the list generation so a new layer list takes effect.
    const std::string key = sortingLayerName + "#" + std::to_string(LayerGeneration());
    // After one list change the key Front#1 becomes Front#2, so the comparison fails and the name
    // is looked up again.
    if (cachedLayerIndex < 0 || cachedLayerName != key) {
        cachedLayerName = key;
        cachedLayerIndex = SortingLayers::IndexOf(sortingLayerName);
    }
    return cachedLayerIndex;
}

void Renderer2D::OnEnable() {
    serial = nextSerial++;
    RenderRegistry::Add(RenderRegistry::Instance().renderers, static_cast<Renderer2D*>(this));
}

void Renderer2D::OnDisable() {
    RenderRegistry::Remove(RenderRegistry::Instance().renderers, static_cast<Renderer2D*>(this));
}

}  // namespace hf
