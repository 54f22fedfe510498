// Frame cost of the characters' animators: the driver writing the parameters and the animator
// stepping its state machine, applying frames and calling clip events (footsteps included).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/RenderComponents.h"

#include "game/animation/AnimationBinder.h"
#include "game/animation/AnimationComponents.h"
#include "game/animation/CharacterAnimation.h"
#include "game/input/InputManager.h"
#include "game/player/PlayerCharacter.h"

#include "bench/common/BenchMain.h"

namespace {

using hf::player::PlayerCharacter;

constexpr float FRAME = 1.0f / 60.0f;

struct Rig {
    hf::animation::CharacterAnimation* driver;
    hf::Animator* animator;
};

void BM_CharacterAnimators(benchmark::State& state) {
    hf::Log::SetLevel(hf::LogLevel::Error);
    hf::Application app;
    hf::RegisterPhysicsComponents();
    hf::RegisterRenderComponents();
    hf::RegisterAnimComponents();
    PlayerCharacter::RegisterComponents();
    hf::animation::RegisterAnimationComponents();
    hf::TemplateLibrary templates;
    templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/PlayerCharacter.json");
    auto& binder =
        hf::GameObject::Create("Animation").AddComponent<hf::animation::AnimationBinder>();
    std::vector<Rig> rigs;
    for (int i = 0; i < state.range(0); ++i) {
        hf::GameObject& go =
            templates.Instantiate("PlayerCharacter", {static_cast<float>(i) * 2.0f, 0, 0}, 0.0f);
        auto* p = go.GetComponent<PlayerCharacter>();
        binder.BindCharacter(*p);
        auto* body = p->mainTransform.Get();
        rigs.push_back({body->GetComponent<hf::animation::CharacterAnimation>(),
                        body->GetComponent<hf::Animator>()});
    }
    app.RunFrame(FRAME);
    for (const Rig& r : rigs) {
        if (r.driver == nullptr || r.animator == nullptr || !r.animator->HasController())
            state.SkipWithError("a character without its animator");
    }
    int frame = 0;
    for (auto _ : state) {
        // The characters run and stop every second and a half, so states change and the run
        // clip's footsteps fire; the frame that takes the new input is not measured.
        if (++frame % 90 == 0) {
            state.PauseTiming();
            hf::core::InputManager::movement =
                hf::core::InputManager::movement.SqrLength() > 0 ? hf::Vec2{} : hf::Vec2{1, 0};
            app.RunFrame(FRAME);
            state.ResumeTiming();
        }
        for (const Rig& r : rigs) {
            r.driver->Update();
            r.animator->Advance(FRAME);
        }
    }
    hf::core::InputManager::movement = {};
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CharacterAnimators)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN();
