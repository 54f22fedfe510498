// The marks that tell the player who and what is where: the local player, the other survivors,
// the monster, the objectives and pick-ups, and the good and bad signals of the HUD (health,
// escaped or dead, won or lost, ready). One table gives each its shape and its two colours: the
// usual one and one told apart under the common colour-vision deficiencies (the player's
// "colourBlindPalette" setting). The minimap, the HUD and the name tags all draw from it, so a
// shape means the same everywhere and never depends on its colour alone.
#pragma once

#include <imgui.h>

namespace hf::ui {

enum class Signal : int {
    // The local player.
    Self,
    // Another survivor.
    Survivor,
    // The monster (a player in the monster's form or the map's own).
    Monster,
    Generator,
    Exit,
    Stairs,
    Medkit,
    // Keys and any other marked object.
    Key,
    // The survivor's health.
    Health,
    // Something went wrong: died, lost, not ready.
    Danger,
    // Something went right: escaped, won, ready, the exit is open.
    Safe,
    // A door (the caption of one being battered).
    Door,
    Count
};

enum class MarkShape : int {
    Circle,
    // A circle with a ring round it.
    RingedCircle,
    // A four-pointed star with a dark core.
    Spikes,
    Square,
    Diamond,
    Triangle,
    Cross,
    Ring,
    Heart,
    // A diagonal cross.
    Saltire,
    Check,
    // A tall rectangle with a knob.
    Door,
};

struct SignalStyle {
    ImU32 standard;
    ImU32 colourBlind;
    MarkShape shape;
};

// The row of `s`.
const SignalStyle& StyleOf(Signal s);
// The colour of `s` in the palette the settings ask for (colourBlind: the safe one).
ImU32 SignalColour(Signal s, bool colourBlind);
// The same from the current settings.
ImU32 SignalColour(Signal s);
// As a colour vector with alpha multiplied by `alpha`.
ImVec4 SignalColourVec(Signal s, float alpha = 1.0f);
// True when the current settings ask for the colour-blind-safe palette.
bool ColourBlindPalette();

// Draws the mark of `s` centred on `c`, `r` pixels in radius, with a dark edge, in the colour
// the current settings ask for; `alpha` fades it.
void DrawMark(ImDrawList* dl, Signal s, ImVec2 c, float r, float alpha = 1.0f);
// Draws `shape` in `fill` with a dark edge (the edge takes fill's alpha).
void DrawShape(ImDrawList* dl, MarkShape shape, ImVec2 c, float r, ImU32 fill);
// Places the mark of `s` inline before the next item on the current line (one text line high).
void InlineMark(Signal s);

}  // namespace hf::ui
