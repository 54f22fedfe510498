// The game client's start-up: every component type registered, the templates loaded, the
// persistent "Engine" object with its services (room service, backend client, tuning table,
// localisation, message dialog), the scenes of the flow, then the menu.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

struct SDL_Window;
struct SDL_Renderer;

namespace hf {
class Application;
class AudioSystem;
class GameObject;
class InputSystem;
class RenderDevice;
class RenderSystem;
class UiSystem;
namespace core {
class Engine;
}
namespace network {
class NetworkManager;
}
namespace backend {
class RESTHandler;
class EmbeddedBackend;
}  // namespace backend
namespace player {
class NetworkObjects;
}  // namespace player
}  // namespace hf

namespace hf::app {

struct GameStartOptions {
    // No window: nothing is drawn, the interface is laid out without a renderer.
    bool headless = false;
    // The window and its renderer (borrowed; both null when headless).
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Draw into an offscreen picture of this size (pixels) instead of a window; 0: none.
    // For screenshots without a display (tests).
    int offscreenWidth = 0;
    int offscreenHeight = 0;
    // The region table file; "" uses the shipped one.
    std::string regionsFile;
    // Region code to use and store; "" keeps the stored (or a random) one.
    std::string region;
    // Player name to use and store; "" keeps the stored (or an invented) one. Must pass
    // NetworkManager::ValidatePlayerName.
    std::string playerName;
    // Start the embedded backend when nothing answers on the default loopback URL.
    bool embeddedBackend = true;
    // Where the service programs (hollowfen-relay, hollowfen-backend) are looked for when the
    // local region's room service or the loopback backend must be started: found there, each
    // runs as a detached process that outlives this game; empty or not found, it runs inside
    // this process and goes with it.
    std::filesystem::path servicesFolder;
};

// Registers the reflected component types of every module (safe to call more than once).
void RegisterAllComponents();

// One client's game for the life of the program: construct it once the platform is up and
// before the frame loop runs; destroy it before the application.
class GameApp {
public:
    // Runs the whole start-up on `app` (must outlive this object) and opens "MenuScene".
    // Throws std::runtime_error for an invalid name or a start-up that cannot go on (the
    // Engine's startup error).
    GameApp(Application& app, const GameStartOptions& options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // The game of this process, or null.
    static GameApp* Current() { return current_; }

    Application& application() { return app_; }
    core::Engine& engine() const;
    network::NetworkManager& network() const;
    InputSystem& input() { return *input_; }
    // The input as a handle for objects that may outlive this game (it reads as null then).
    std::weak_ptr<InputSystem> inputHandle() const { return input_; }
    // The interface (laid out headless when there is no renderer).
    UiSystem& ui() { return *ui_; }
    // The drawing of the scene; null when headless.
    RenderSystem* render() const { return render_.get(); }
    // The device drawn to; null when headless.
    RenderDevice* device() const { return device_.get(); }
    // The room service's networked objects of this client.
    player::NetworkObjects& networkObjects() { return *objects_; }
    // Error messages of template files that failed to load (logged too).
    const std::vector<std::string>& templateErrors() const { return templateErrors_; }
    // True when this process started the embedded backend.
    bool embeddedBackendRunning() const;

    // True while the menu is still (nothing moves, nothing is awaited): the window may then be
    // drawn at a low rate until the next input event.
    bool IsIdle() const;

    // Shows an OK-only message dialog (a toast as well when headless, and the log).
    void ShowMessage(const std::string& text);
    // The message shown last; "" when none.
    const std::string& lastMessage() const { return lastMessage_; }

    // Plays a built-in map alone, offline; mapID "" takes the first listed map. Returns "" or
    // why it could not start.
    std::string PlayAlone(const std::string& mapID = "");
    // Opens the map editor ("MapEditorScene").
    void OpenMapEditor();
    // Plays alone, offline, the map `map` names: the id of a map of the map list (built-in,
    // editor or downloaded), else a map file (plain ".json" or packed ".map"), added to the map
    // list when it is not listed yet. Returns "" or why it could not start.
    std::string PlayMap(const std::string& map);
    // Connects to the region and creates a room named `room` on the listed map `mapID` (""
    // takes the first listed map); the master fills up to `fillBots` free places with bots.
    std::string Host(const std::string& room, int maxPlayers = 4, int fillBots = 0,
                     const std::string& mapID = "");
    // Connects to the region and joins the room named `room` (private rooms too).
    std::string Join(const std::string& room);

private:
    void BuildEngineObject(const GameStartOptions& options);
    void RegisterScenes();

    static GameApp* current_;

    Application& app_;
    bool headless_;
    std::shared_ptr<InputSystem> input_;
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<RenderDevice> device_;
    std::unique_ptr<RenderSystem> render_;
    // Sound: a device with a window, voices tracked only without one.
    std::unique_ptr<AudioSystem> audio_;
    std::unique_ptr<backend::EmbeddedBackend> embeddedBackend_;
    std::unique_ptr<backend::RESTHandler> rest_;
    std::unique_ptr<player::NetworkObjects> objects_;
    std::vector<std::string> templateErrors_;
    std::string lastMessage_;
    Ref<GameObject> engineObject_;
    core::Engine* engine_ = nullptr;              // lives on engineObject_
    network::NetworkManager* network_ = nullptr;  // lives on engineObject_
    // The frame steps of input, interface and drawing, kept while the game lives.
    std::vector<SubscriptionSet> systems_;
    // Shows the dialog of a map without survivor spawns.
    Subscription loadErrorSub_;
};

}  // namespace hf::app
