/*
 * Drives Input and the gesture recognisers from the application's Poll phase. Poll starts the
 * input frame, drains SDL's queue and then applies injected changes, so these act on top of the
 * real events, and the gesture step runs later on the result.
 */
#include "engine/input/InputSystem.h"

#include <SDL2/SDL.h>

#include "engine/core/Application.h"

namespace hf {

SubscriptionSet InputSystem::AttachTo(Application& app) {
    Application* a = &app;
    SubscriptionSet hooks;
    // Both steps keep plain pointers to this object and the application, so the subscriptions must
    // not outlive either.
    hooks += app.AddSystem(FramePhase::Poll, INPUT_POLL_ORDER, "input", [this, a] { Poll(*a); });
    hooks += app.AddSystem(FramePhase::Poll, GESTURE_POLL_ORDER, "gestures",
                           [this, a] { gestures.Update(input, a->time.unscaledTime); });
    return hooks;
}

void InputSystem::Inject(std::function<void(Input&)> change) {
    pending_.push_back(std::move(change));
}

void InputSystem::ConfigureFromWindow(SDL_Window* window) {
    if (window == nullptr)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    input.SetScreenSize(w, h);
    float ddpi = 0, hdpi = 0, vdpi = 0;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0) {
        input.SetDpi(ddpi);
    }
}

void InputSystem::Poll(Application& app) {
    input.BeginFrame();
    if (pollSdl && SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            input.HandleEvent(e);
            onSdlEvent.Invoke(e);
            if (e.type == SDL_QUIT && quitOnClose)
                app.Quit();
        }
    }
    // Moved out first, so a change that calls Inject queues for the next frame instead of growing
    // the list being walked.
    auto changes = std::move(pending_);
    pending_.clear();
    for (auto& change : changes)
        change(input);
}

}  // namespace hf
