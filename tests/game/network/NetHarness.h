// Test fixtures for the network manager: one headless application per client, each with its
// own preferences file, the three scenes, and a manager on a persistent object.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/net/NetClient.h"

#include "game/network/NetworkManager.h"

#include "support/TempDir.h"

namespace hf::network::testing {

// A folder removed with the object.
using hf::testing::TempDir;

// Writes a region table with one region `code` on 127.0.0.1:port; returns its path.
inline std::string WriteRegions(const TempDir& dir, const std::string& code, uint16_t port) {
    std::string path = (dir.path() / ("regions-" + code + ".json")).string();
    std::ofstream(path) << R"({"regions":[{"code":")" << code
                        << R"(","displayName":"Test","host":"127.0.0.1","port":)" << port << "}]}";
    return path;
}

// One game client: an application with "MenuScene", "GameScene" and "MapEditorScene" and a
// network manager kept across scene loads.
class Client {
public:
    Client(const TempDir& dir, const std::string& name, net::ClientSettings settings = {})
        : prefs_(dir.path() / (name + "-prefs.json")) {
        prefs_.SetString(NetworkManager::PREF_PLAYER_NAME, name);
        app_ = std::make_unique<Application>();
        for (const char* scene : {NetworkManager::MENU_SCENE, NetworkManager::GAME_SCENE,
                                  NetworkManager::EDITOR_SCENE}) {
            app_->scenes().RegisterScene(scene, [this, scene](Scene&) {
                loads.push_back(scene);
                if (sceneBuilt)
                    sceneBuilt(scene);
            });
        }
        app_->scenes().LoadScene(NetworkManager::MENU_SCENE);
        loads.clear();
        GameObject& go = GameObject::Create("Engine");
        app_->scenes().DontDestroyOnLoad(go);
        manager_ = &go.AddComponent<NetworkManager>(&settings, &prefs_);
    }

    NetworkManager& manager() { return *manager_; }
    Application& app() { return *app_; }
    Preferences& prefs() { return prefs_; }
    std::string ActiveScene() const { return app_->scenes().GetActiveScene().name(); }
    void Frame() { app_->RunFrame(1.0f / 60.0f); }

    // Scenes loaded since the client was made, in order.
    std::vector<std::string> loads;
    // Builds more of a scene when it loads (objects go to the current application).
    std::function<void(const std::string& scene)> sceneBuilt;

private:
    Preferences prefs_;
    std::unique_ptr<Application> app_;
    NetworkManager* manager_ = nullptr;
};

// Runs frames of every client until `done` holds or `seconds` of real time pass; true when done.
inline bool PumpUntil(const std::vector<Client*>& clients, const std::function<bool()>& done,
                      double seconds = 5.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (Client* c : clients)
            c->Frame();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace hf::network::testing
