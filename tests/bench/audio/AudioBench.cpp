// Frame cost of the sound: the audio system's update (attenuation, panning, the mixer) with every
// voice busy, and the frame of the sound objects that outnumber the voices.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/audio/AudioBank.h"
#include "game/audio/AudioManager.h"
#include "game/audio/AudioObject.h"

#include "bench/common/BenchMain.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int CLIP_RATE = 8000;
constexpr int CLIP_SECONDS = 60;

// Frames between two refills: half the clip, so no sound ends inside a run.
constexpr int REFILL_FRAMES = CLIP_SECONDS * 30;

struct Scene {
    Scene() {
        hf::Log::SetLevel(hf::LogLevel::Error);
        hf::AudioOptions o;
        o.headless = true;
        o.maxVoices = 48;
        o.historyLimit = 64;
        system = std::make_unique<hf::AudioSystem>(o);
        // A minute of quiet hum, so no sound object ends inside a run.
        std::vector<float> samples(static_cast<std::size_t>(CLIP_RATE * CLIP_SECONDS), 0.01f);
        system->RegisterClip("bench-hum", samples, CLIP_RATE);
        manager = &hf::GameObject::Create("Audio").AddComponent<hf::audio::AudioManager>();
        manager->SetBank(std::make_shared<hf::audio::AudioBank>(hf::audio::AudioBank::Parse(
            R"({"audioEntryList": [{"listName": "fx", "entries": [
                {"clipName": "hum", "clipAudioRadius": 6, "audioClips": ["bench-hum"]}]}]})")));
    }
    // Plays `count` sounds spread over a 40 by 40 area, after ending every earlier one.
    void Fill(int count) {
        system->StopAll();
        for (hf::audio::AudioObject* o : app.FindObjectsOfType<hf::audio::AudioObject>())
            hf::Destroy(o->gameObject());
        app.FlushDestroyed();
        for (int i = 0; i < count; ++i) {
            const int column = i % 20;
            const int row = i / 20;
            const float x = static_cast<float>(column) * 2.0f - 20.0f;
            const float y = static_cast<float>(row) * 4.0f - 20.0f;
            hf::audio::AudioManager::Play("hum", {x, y}, true, true);
        }
    }
    hf::Application app;
    std::unique_ptr<hf::AudioSystem> system;
    hf::audio::AudioManager* manager = nullptr;
};

// One frame: the sound objects' components, then the system's update as the game loop runs it.
void BM_AudioFrame(benchmark::State& state) {
    Scene s;
    const int objects = static_cast<int>(state.range(0));
    s.Fill(objects);
    s.system->SetListenerPosition({1, 1, 0});
    s.app.RunFrame(FRAME);
    s.system->Update(FRAME);
    if (s.system->Voices().size() != 48)
        state.SkipWithError("every voice should be busy");
    int frame = 0;
    for (auto _ : state) {
        // The listener walks, so every voice is re-attenuated and re-panned.
        ++frame;
        s.system->SetListenerPosition({static_cast<float>(frame % 200) * 0.1f - 10.0f, 1, 0});
        s.app.RunFrame(FRAME);
        s.system->Update(FRAME);
        if (frame % REFILL_FRAMES == 0) {
            state.PauseTiming();
            s.Fill(objects);
            state.ResumeTiming();
        }
    }
    if (static_cast<int>(s.app.FindObjectsOfType<hf::audio::AudioObject>().size()) != objects ||
        s.system->Voices().size() != 48)
        state.SkipWithError("sound objects or voices ended during the run");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AudioFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

// The system's update alone with every voice busy.
void BM_AudioSystemUpdate(benchmark::State& state) {
    Scene s;
    s.Fill(48);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        s.system->SetListenerPosition({static_cast<float>(frame % 200) * 0.1f - 10.0f, 1, 0});
        s.system->Update(FRAME);
        if (frame % REFILL_FRAMES == 0) {
            state.PauseTiming();
            s.Fill(48);
            state.ResumeTiming();
        }
    }
    if (s.system->Voices().size() != 48)
        state.SkipWithError("every voice should be busy");
}
BENCHMARK(BM_AudioSystemUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN();
