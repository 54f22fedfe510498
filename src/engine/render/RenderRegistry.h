#pragma once
// The enabled render components, registered by their OnEnable / OnDisable (main thread only).
#include <algorithm>
#include <vector>

namespace hf {

class Camera;
class Renderer2D;
class LightSprite2D;
class ShadowCaster2D;
class LightingSystem;

class RenderRegistry {
public:
    // The process-wide registry; the render system filters entries by application.
    static RenderRegistry& Instance();

    std::vector<Camera*> cameras;
    std::vector<Renderer2D*> renderers;
    std::vector<LightSprite2D*> lights;
    std::vector<ShadowCaster2D*> casters;
    std::vector<LightingSystem*> lightingSystems;

    template <typename T>
    static void Add(std::vector<T*>& list, T* item) {
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    }
    template <typename T>
    static void Remove(std::vector<T*>& list, T* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end())
            list.erase(it);
    }
};

}  // namespace hf
