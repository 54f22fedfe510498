#include "Client.h"

#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <link.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/Log.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"

#include "game/app/AutoStart.h"
#include "game/app/BotReport.h"
#include "game/app/GameApp.h"
#include "game/app/HeadlessMatch.h"
#include "game/app/ReplayViewer.h"
#include "game/core/Engine.h"
#include "game/core/GameSettings.h"
#include "game/core/ServicePrograms.h"
#include "game/network/NetworkManager.h"
#include "game/network/replay/ReplayRecorder.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldLoader.h"

#include "apps/hollowfen/EngineDemo.h"

namespace hf::client {

namespace {

// Set by SIGINT/SIGTERM; the loop then stops after the current frame and shuts down cleanly.
volatile std::sig_atomic_t gStopRequested = 0;
extern "C" void OnStopSignal(int) {
    gStopRequested = 1;
}

constexpr int WINDOW_WIDTH = 1280;
constexpr int WINDOW_HEIGHT = 720;
constexpr float FRAME_TIME = 1.0f / 60.0f;
// A still menu draws at least this often (milliseconds between frames)...
constexpr Uint32 IDLE_WAIT_MS = 200;
// ...and at the full rate for this many frames after an input event, so hover and release
// states settle.
constexpr int BUSY_FRAMES_AFTER_INPUT = 20;
// Colour of an empty scene.
constexpr SDL_Color BACKGROUND{12, 12, 16, 255};

// SDL loads the display and GL driver libraries itself and unloads them when it quits: what
// they allocated for the life of the process would then look like a leak to the leak checker, in
// a module it can no longer name. Every library loaded once the window and its renderer exist
// stays loaded (their memory stays reachable); scripts/lsan.supp covers what D-Bus keeps.
void KeepDisplayLibrariesLoaded() {
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    // Only libraries loaded already; the handles are kept on purpose.
    for (const std::string& lib : loaded)
        (void)dlopen(lib.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Owns SDL and the window for the life of the client.
class Platform {
public:
    explicit Platform(bool headless) : headless_(headless) {
        if (headless) {
            // Same loop, no devices: later modules may still init SDL subsystems safely.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        }
        const Uint32 flags = headless ? (SDL_INIT_EVENTS | SDL_INIT_TIMER)
                                      : (SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        if (SDL_Init(flags) != 0)
            throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
        if (headless)
            return;
        // Without a display SDL falls back to its offscreen driver: a window nobody sees, a
        // game nobody can play. Only a driver asked for by name (tests use "dummy") may be one.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            !(asked && SDL_strcasecmp(asked, driver) == 0)) {
            SDL_Quit();
            throw std::runtime_error(
                "no display to open the window on (set DISPLAY, or run "
                "with --headless)");
        }
        window_ = SDL_CreateWindow("Hollowfen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   WINDOW_WIDTH, WINDOW_HEIGHT,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_)
            throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_)
            throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
        KeepDisplayLibrariesLoaded();
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) == 0)
            vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    ~Platform() {
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    bool vsync() const { return vsync_; }
    bool headless() const { return headless_; }
    SDL_Window* window() const { return window_; }

private:
    bool headless_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
};

}  // namespace

int RunClient(const ClientOptions& options) {
    try {
        Log::SetLevel(Log::ParseLevel(options.logLevel).value_or(LogLevel::Info));
        if (!options.dataDir.empty())
            DataFolder::Set(options.dataDir);
        // The difficulty report plays its matches on their own fixed-step clocks: no window,
        // no services.
        if (!options.report.empty()) {
            const std::string why =
                app::RunBotReport({options.loadMap, options.bots, options.matches, options.seed,
                                   options.botSkill, options.report});
            if (!why.empty()) {
                std::cerr << "hollowfen: " << why << "\n";
                return 1;
            }
            return 0;
        }

        Platform platform(options.headless);
        ApplicationOptions appOptions;
        appOptions.headless = options.headless;
        appOptions.fixedFrameTime = FRAME_TIME;
        Application app(appOptions);
        // Without a demo the game itself starts (menu, rooms); --load-map plays a map alone
        // from there, --host and --join drive it without a person.
        const bool game = options.demo.empty();
        const bool match =
            game && options.loadMap.empty() && (!options.host.empty() || !options.join.empty());
        // A map played with --start runs as a real match: its loader and the monsters' waits
        // follow the wall clock.
        const bool playMap = options.start && !options.loadMap.empty();

        // The windowed game runs on the wall clock; headless frames follow each other on the
        // fixed frame time without waiting.
        WallClock wallClock;
        // A headless match talks to other processes, so it runs on the wall clock too.
        // So does a map played as a match: its loader waits in real time.
        if (!options.headless || match || playMap)
            app.SetClockSource(&wallClock);

        gStopRequested = 0;
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
        auto poll = app.AddSystem(FramePhase::Poll, -100, "platform events", [&app, game] {
            if (gStopRequested)
                app.Quit();
            // The game reads the events through its input system.
            SDL_Event ev;
            while (!game && SDL_PollEvent(&ev)) {
                if (ev.type == SDL_QUIT)
                    app.Quit();
            }
        });
        // Drawing starts with a dark frame; the renderer's systems draw on top (order > 0).
        // Declared before the frame limiter that asks it whether the menu is still.
        std::unique_ptr<app::GameApp> gameApp;
        Subscription clear, limiter;
        if (SDL_Renderer* r = platform.renderer()) {
            clear = app.AddSystem(FramePhase::Render, -1000, "clear", [r] {
                SDL_SetRenderDrawColor(r, BACKGROUND.r, BACKGROUND.g, BACKGROUND.b, BACKGROUND.a);
                SDL_RenderClear(r);
            });
            // The game, a loaded map or a demo is drawn and presented by a render system.
            {
                // Vsync is not promised everywhere (a software or dummy renderer reports it but
                // does not wait): never run the window faster than 60 frames a second.
                // A still menu waits for the next input event (or a few frames a second)
                // instead of redrawing the same picture 60 times a second.
                limiter = app.AddSystem(
                    FramePhase::EndOfFrame, 1000, "frame limiter",
                    [last = SDL_GetPerformanceCounter(), &gameApp, busyFrames = 0]() mutable {
                        if (gameApp && gameApp->IsIdle() && busyFrames <= 0) {
                            if (SDL_WaitEventTimeout(nullptr, IDLE_WAIT_MS) == 1)
                                busyFrames = BUSY_FRAMES_AFTER_INPUT;
                            last = SDL_GetPerformanceCounter();
                            return;
                        }
                        if (!gameApp || !gameApp->IsIdle())
                            busyFrames = BUSY_FRAMES_AFTER_INPUT;
                        --busyFrames;
                        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
                        const double elapsed = (SDL_GetPerformanceCounter() - last) / freq;
                        if (elapsed < FRAME_TIME)
                            SDL_Delay(static_cast<Uint32>((FRAME_TIME - elapsed) * 1000.0));
                        last = SDL_GetPerformanceCounter();
                    });
            }
        }

        // The engine demo: drawn offscreen when headless, else in the window.
        std::unique_ptr<RenderDevice> device;
        std::unique_ptr<RenderSystem> render;
        SubscriptionSet renderSub;
        if (options.demo == "render") {
            device = platform.renderer()
                         ? RenderDevice::Wrap(platform.window(), platform.renderer())
                         : RenderDevice::CreateOffscreen(WINDOW_WIDTH, WINDOW_HEIGHT);
            render = std::make_unique<RenderSystem>(*device);
            renderSub = render->Attach(app, true);
            if (!options.screenshot.empty())
                render->ScreenshotAtFrame(options.screenshot,
                                          options.frames > 0 ? options.frames : 0);
            BuildEngineDemo(app, render.get());
        }

        std::unique_ptr<app::HeadlessMatch> headlessMatch;
        // Why the map of --load-map did not load ("" while none failed).
        std::string mapError;
        Subscription matchPace, mapLoadError, mapPlayed;
        std::unique_ptr<app::AutoStart> autoStart;
        std::unique_ptr<network::replay::ReplayRecorder> recorder;
        std::unique_ptr<app::ReplayViewer> replayViewer;
        if (game) {
            app::GameStartOptions start;
            start.headless = options.headless;
            start.window = platform.window();
            start.renderer = platform.renderer();
            start.regionsFile = options.regions;
            start.region = options.region;
            start.playerName = options.name;
            // A window's local room service and backend run as the programs beside this one, so
            // that closing the window ends no match; a headless run's go with it.
            if (!options.headless && !options.inProcessServices)
                start.servicesFolder = core::ExecutableFolder();
            // A headless screenshot needs a picture to draw into.
            if (options.headless && !options.screenshot.empty()) {
                start.offscreenWidth = WINDOW_WIDTH;
                start.offscreenHeight = WINDOW_HEIGHT;
            }
            gameApp = std::make_unique<app::GameApp>(app, start);
            if (options.editor)
                gameApp->OpenMapEditor();
            if (!options.replay.empty()) {
                network::replay::Replay replay;
                if (const std::string why = app::OpenReplay(options.replay, replay); !why.empty())
                    throw std::runtime_error(why);
                replayViewer = std::make_unique<app::ReplayViewer>(*gameApp, std::move(replay));
            } else {
                // A file asked for that cannot be written is said now, not after the match.
                if (!options.record.empty()) {
                    network::replay::ReplayWriter probe;
                    std::string why;
                    const bool existed = std::filesystem::exists(options.record);
                    if (!probe.Open(options.record, {}, &why))
                        throw std::runtime_error(why);
                    probe.Close();
                    if (!existed)
                        std::filesystem::remove(options.record);
                }
                // Every match of this client, relayed or offline, when asked for.
                recorder = std::make_unique<network::replay::ReplayRecorder>(
                    gameApp->network().client(),
                    network::replay::ReplayRecorder::Target{options.record,
                                                            DataFolder::Resolve("replays")},
                    [&app] { return app.time.unscaledTime; });
                recorder->shouldRecord = [&options] {
                    return !options.record.empty() ||
                           core::GameSettings::currentSettings.recordMatches;
                };
            }
            if (gameApp->render() && !options.screenshot.empty())
                gameApp->render()->ScreenshotAtFrame(options.screenshot,
                                                     options.frames > 0 ? options.frames : 0);
            if (!options.loadMap.empty()) {
                mapLoadError = world::WorldLoader::onLoadWorldError.Subscribe(
                    [&mapError](const std::string& e) { mapError = e; });
                if (const std::string why = gameApp->PlayMap(options.loadMap); !why.empty())
                    throw std::runtime_error(why);
                // Says once which map is played and by whom, once the character stands in it.
                mapPlayed = app.AddSystem(
                    FramePhase::LateUpdate, 600, "map played", [&gameApp, said = false]() mutable {
                        network::NetworkManager& nm = gameApp->network();
                        const player::PlayerCharacter* c =
                            player::PlayerCharacter::LocalCharacter(&nm.client());
                        if (said || !c || !nm.sessionOptions() || !core::Engine::inGame)
                            return;
                        said = true;
                        Log::Info("HOLLOWFEN: PLAYING " +
                                  nm.sessionOptions()->mapInfo.mapID.value_or("") + " AS " +
                                  network::NetworkManager::playerName());
                    });
            } else if (match && options.headless) {
                app::HeadlessMatchPlan plan;
                plan.bot.mode = options.host.empty() ? network::MatchBotPlan::Mode::Join
                                                     : network::MatchBotPlan::Mode::Host;
                plan.bot.roomName = options.host.empty() ? options.join : options.host;
                plan.bot.players = options.players;
                plan.bot.fillBots = options.fillBots;
                plan.bot.mapID = options.roomMap;
                plan.playToEnd = options.playBot;
                plan.bot.timeoutSeconds = options.timeout;
                headlessMatch = std::make_unique<app::HeadlessMatch>(*gameApp, plan);
                // Nothing waits for vsync here: keep the loop from spinning a core.
                matchPace =
                    app.AddSystem(FramePhase::EndOfFrame, 1000, "match pace", [] { SDL_Delay(4); });
            } else if (match) {
                const std::string why =
                    options.host.empty()
                        ? gameApp->Join(options.join)
                        : gameApp->Host(options.host, 4, options.fillBots, options.roomMap);
                if (!why.empty())
                    throw std::runtime_error(why);
            }
            if (options.start)
                autoStart = std::make_unique<app::AutoStart>(app, gameApp->network().client(),
                                                             match ? options.players : 1);
            // Headless on the wall clock: about sixty frames a second, as in a window.
            if (playMap && options.headless)
                matchPace = app.AddSystem(FramePhase::EndOfFrame, 1000, "match pace",
                                          [] { SDL_Delay(15); });
        }

        Log::Info(std::string("HOLLOWFEN: START") + (options.headless ? " (headless)" : ""));
        const std::int64_t ran =
            options.frames >= 0 ? (options.frames == 0 ? 0 : app.Run(options.frames)) : app.Run();
        Log::Info("HOLLOWFEN: STOP after " + std::to_string(ran) + " frames");
        if (headlessMatch && !headlessMatch->Succeeded()) {
            std::cerr << "hollowfen: "
                      << (headlessMatch->Finished() ? headlessMatch->Report()
                                                    : "stopped before the match was made")
                      << "\n";
            return 1;
        }
        if (!mapError.empty()) {
            std::cerr << "hollowfen: the map did not load: " << mapError << "\n";
            return 1;
        }
        RenderSystem* drawn = render ? render.get() : (gameApp ? gameApp->render() : nullptr);
        if (drawn && !options.screenshot.empty() && drawn->ScreenshotsSaved() == 0) {
            std::cerr << "hollowfen: no screenshot saved: " << drawn->LastScreenshotError() << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "hollowfen: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace hf::client
