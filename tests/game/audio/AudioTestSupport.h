// A headless application with an audio system on the committed clips and a sound manager.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"

#include "game/audio/AmbientAudio.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameSettings.h"

namespace hf::audio::test {

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::GameSettings::currentSettings = core::GameSettings{};
        AmbientAudio::baseAmbient.reset();
        app = std::make_unique<Application>();
        AudioOptions o;
        o.headless = true;
        o.clipFolder = Assets::Resolve("audio");
        system = std::make_unique<AudioSystem>(o);
        managerObject = &GameObject::Create("Audio");
        manager = &managerObject->AddComponent<AudioManager>();
    }
    void TearDown() override {
        app.reset();
        system.reset();
        core::GameSettings::currentSettings = core::GameSettings{};
    }
    // Runs frames of 1/60 s for `seconds`, updating the audio system as the game loop does.
    void Run(float seconds) {
        const float dt = 1.0f / 60.0f;
        for (float t = 0; t < seconds - 1e-6f; t += dt) {
            app->RunFrame(dt);
            system->Update(dt);
        }
    }

    std::unique_ptr<Application> app;
    std::unique_ptr<AudioSystem> system;
    GameObject* managerObject = nullptr;
    AudioManager* manager = nullptr;
};

}  // namespace hf::audio::test
