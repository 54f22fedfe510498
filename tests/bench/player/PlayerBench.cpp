// Frame cost of player characters: one owned character and remote copies smoothing toward
// streamed targets, and the interaction sensor's re-evaluation with many objects in range.

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/net/NetClient.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderComponents.h"

#include "game/input/InputManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/player/PlayerInteractSensor.h"

#include "bench/common/BenchMain.h"

namespace {

using hf::player::PlayerCharacter;

// Sets up an application and stamps characters from one template for both benchmarks. The
// constructor registers the component types before loading the template that Add instantiates. One
// benchmark times whole frames while remote characters chase moving targets; the other fills a
// sensor's list and times only its refresh. Both build their scene and run a frame before timing
// starts.
struct Scene {
    Scene() {
        hf::Log::SetLevel(hf::LogLevel::Warning);
        hf::RegisterPhysicsComponents();
        hf::RegisterRenderComponents();
        PlayerCharacter::RegisterComponents();
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/PlayerCharacter.json");
    }
    // A character; remote ones belong to a client that does not own them.
    PlayerCharacter& Add(hf::Vec3 at, bool remote) {
        hf::GameObject& go = templates.Instantiate("PlayerCharacter", at, 0.0f);
        if (remote) {
            auto* v = go.GetComponent<hf::player::NetworkView>();
            v->client = &stranger;
            // Ids stay distinct because count grows with each Add: the owned character takes count
            // 0, so the first remote gets 1001.
            v->viewId = static_cast<std::uint32_t>(1000 + count);
        }
        ++count;
        return *go.GetComponent<PlayerCharacter>();
    }
    hf::Application app;
    hf::TemplateLibrary templates;
    hf::net::NetClient stranger;
    int count = 0;
};

void BM_FrameWithCharacters(benchmark::State& state) {
    Scene s;
    s.Add({0, 0, 0}, false);
    std::vector<PlayerCharacter*> remotes;
    // Starts at 1 because the owned character is part of the total: Arg(1) has no remotes, Arg(8)
    // has seven.
    for (int i = 1; i < state.range(0); ++i)
        remotes.push_back(&s.Add({static_cast<float>(i) * 2.0f, 5, 0}, true));
    // This input is shared by the whole process, so it is zeroed after the loop; otherwise the
    // next benchmark would start with movement still held.
    hf::core::InputManager::movement = {1, 0};
    s.app.RunFrame(1.0f / 60);
    int frame = 0;
    for (auto _ : state) {
        // New streamed targets every sixth frame, as at ten updates a second.
        if (++frame % 6 == 0) {
            // A 0.3-unit step every six frames of 1/60 s makes the targets move at 3 units a
            // second.
            for (PlayerCharacter* r : remotes)
                r->targetPosition = r->targetPosition + hf::Vec2{0.3f, 0};
        }
        s.app.RunFrame(1.0f / 60);
    }
    hf::core::InputManager::movement = {0, 0};
    // One item is one character for one frame, so rates can be compared across the character
    // counts.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithCharacters)->Arg(1)->Arg(8)->Arg(32);

void BM_SensorRefresh(benchmark::State& state) {
    Scene s;
    PlayerCharacter& p = s.Add({0, 0, 0}, false);
    s.app.RunFrame(1.0f / 60);
    auto* sensor = p.gameObject().GetComponentInChildren<hf::player::PlayerInteractSensor>();
    for (int i = 0; i < state.range(0); ++i) {
        hf::GameObject& go = hf::GameObject::Create("Prop");
        // Steps of 0.7 radians go round the circle in about nine props; the tenth, at 6.3, lands
        // almost on the first, so larger counts overlap.
        const float a = static_cast<float>(i) * 0.7f;
        go.transform().SetPosition({std::cos(a) * 1.2f, std::sin(a) * 1.2f, 0});
        go.AddComponent<hf::BoxCollider2D>().SetSize({0.3f, 0.3f});
        // Entered in the list directly, without relying on the sensor to detect the prop.
        sensor->nearbyObjects.emplace_back(
            &go.AddComponent<hf::interaction::InteractiveObjectBase>());
    }
    // A wall that blocks about half of them.
    hf::GameObject& wall = hf::GameObject::Create("Wall");
    wall.SetLayer(8);
    wall.transform().SetPosition({0.8f, 0, 0});
    wall.AddComponent<hf::BoxCollider2D>().SetSize({0.1f, 2.0f});
    // Runs a frame with the props and wall in place before the refresh is timed.
    s.app.RunFrame(1.0f / 60);
    for (auto _ : state)
        sensor->RefreshNearbyList();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SensorRefresh)->Arg(4)->Arg(16)->Arg(64);

}  // namespace

HF_BENCHMARK_MAIN()
