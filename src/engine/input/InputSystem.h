#pragma once
// Connects Input and the gesture recognisers to an application's frames.
#include <functional>
#include <vector>

#include "engine/core/Event.h"
#include "engine/input/Gestures.h"
#include "engine/input/Input.h"

union SDL_Event;
struct SDL_Window;

namespace hf {

class Application;

// Order of the input steps in the Poll phase: the interface (order 100) sits between them, so
// it sees this frame's input and the gestures see whether it took the pointer.
inline constexpr int INPUT_POLL_ORDER = 0;
inline constexpr int GESTURE_POLL_ORDER = 200;

class InputSystem {
public:
    Input input;
    GestureManager gestures;
    // Read SDL's event queue each frame (off in tests that inject everything).
    bool pollSdl = true;
    // Ask the application to quit when the window is closed.
    bool quitOnClose = true;

    // Registers the two Poll steps on `app` (see the orders above) while the result lives.
    [[nodiscard]] SubscriptionSet AttachTo(Application& app);
    // Runs `change` on the input of the next frame, after it started (tests and bots).
    void Inject(std::function<void(Input&)> change);
    // Takes the screen size and the display DPI from a window.
    void ConfigureFromWindow(SDL_Window* window);

    // Raised for every SDL event read, after Input has handled it.
    Event<const SDL_Event&> onSdlEvent;

private:
    void Poll(Application& app);

    std::vector<std::function<void(Input&)>> pending_;
};

}  // namespace hf
