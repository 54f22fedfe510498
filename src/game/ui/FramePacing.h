// Whether the menus may be drawn at a low rate: nothing on screen moves and nothing waits for
// the frame loop.
#pragma once

namespace hf::ui {

// True when the menu scene is active and still: no fade or transition, no busy indicator, no
// loading, no control held or text being typed, no backend request in flight.
bool MenuIsIdle();

}  // namespace hf::ui
