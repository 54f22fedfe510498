#pragma once
// The interface's look: a dark theme with dried-blood accents, and font sizes that keep text
// the same physical size on phones and monitors.
#include <imgui.h>

namespace hf::ui {

// Colours of the theme, for widgets that draw by hand.
namespace palette {
inline const ImVec4 BACKGROUND{0.045f, 0.043f, 0.050f, 0.96f};
inline const ImVec4 PANEL{0.085f, 0.080f, 0.090f, 1.00f};
inline const ImVec4 PANEL_HOVER{0.140f, 0.110f, 0.115f, 1.00f};
inline const ImVec4 BLOOD{0.470f, 0.060f, 0.070f, 1.00f};
inline const ImVec4 BLOOD_BRIGHT{0.660f, 0.110f, 0.110f, 1.00f};
inline const ImVec4 BONE{0.860f, 0.835f, 0.780f, 1.00f};
inline const ImVec4 ASH{0.480f, 0.465f, 0.450f, 1.00f};
inline const ImVec4 ERROR_TEXT{0.950f, 0.360f, 0.320f, 1.00f};
inline const ImVec4 SICKLY_GREEN{0.420f, 0.560f, 0.300f, 1.00f};
}  // namespace palette

// Pixel size of the body font: 16 px on a 96-DPI monitor (more on denser ones), and about
// 3.2 mm tall on a phone, whatever its density.
float InterfaceFontSize(bool mobile, float dpi);

// Sets `style` to the dark theme with every size multiplied by `scale`; phones get larger
// touch targets.
void ApplyDarkTheme(ImGuiStyle& style, float scale, bool mobile);

}  // namespace hf::ui
