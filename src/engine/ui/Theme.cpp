/*
 * Chooses the interface font size from the screen density and fills an ImGui style with the dark
 * red look. The style is built in a fixed order: reset, colours, desktop sizes, touch sizes where
 * needed, and scaling last. Both functions work only on their arguments, so the caller decides
 * when the results take effect.
 */
#include "engine/ui/Theme.h"

#include <algorithm>

namespace hf::ui {

float InterfaceFontSize(bool mobile, float dpi) {
    // The negated test also catches NaN; an unknown density counts as 96.
    if (!(dpi > 0.0f))
        dpi = 96.0f;
    if (mobile)
        return std::max(20.0f, 3.2f / 25.4f * dpi);
    // Grows with density from 16 pixels at 96 dpi to 24 at 144, and stops at 48 from 288 dpi on.
    // Lower densities keep 16.
    return 16.0f * std::clamp(dpi / 96.0f, 1.0f, 3.0f);
}

void ApplyDarkTheme(ImGuiStyle& style, float scale, bool mobile) {
    // Starting from a fresh style keeps a repeated call from scaling sizes that were already
    // scaled.
    style = ImGuiStyle();
    // Fills every colour first, so entries not set below still have a dark value.
    ImGui::StyleColorsDark(&style);
    using namespace palette;
    ImVec4* c = style.Colors;
    // Reuses a palette colour at another opacity, so borders, separators and grips follow a change
    // of BLOOD.
    auto withAlpha = [](ImVec4 v, float a) { return ImVec4(v.x, v.y, v.z, a); };

    c[ImGuiCol_Text] = BONE;
    c[ImGuiCol_TextDisabled] = ASH;
    c[ImGuiCol_WindowBg] = BACKGROUND;
    // Fully transparent, so child areas show the window behind them.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = ImVec4(0.06f, 0.055f, 0.065f, 0.98f);
    c[ImGuiCol_Border] = withAlpha(BLOOD, 0.55f);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = PANEL;
    c[ImGuiCol_FrameBgHovered] = PANEL_HOVER;
    c[ImGuiCol_FrameBgActive] = ImVec4(0.20f, 0.10f, 0.11f, 1.0f);
    c[ImGuiCol_TitleBg] = ImVec4(0.07f, 0.035f, 0.04f, 1.0f);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.24f, 0.04f, 0.05f, 1.0f);
    c[ImGuiCol_TitleBgCollapsed] = ImVec4(0.05f, 0.03f, 0.03f, 0.8f);
    c[ImGuiCol_MenuBarBg] = PANEL;
    c[ImGuiCol_ScrollbarBg] = ImVec4(0.03f, 0.03f, 0.035f, 0.8f);
    c[ImGuiCol_ScrollbarGrab] = ImVec4(0.22f, 0.18f, 0.18f, 1.0f);
    c[ImGuiCol_ScrollbarGrabHovered] = withAlpha(BLOOD, 1.0f);
    c[ImGuiCol_ScrollbarGrabActive] = BLOOD_BRIGHT;
    c[ImGuiCol_CheckMark] = BLOOD_BRIGHT;
    c[ImGuiCol_SliderGrab] = BLOOD;
    c[ImGuiCol_SliderGrabActive] = BLOOD_BRIGHT;
    c[ImGuiCol_Button] = ImVec4(0.16f, 0.07f, 0.08f, 1.0f);
    c[ImGuiCol_ButtonHovered] = BLOOD;
    c[ImGuiCol_ButtonActive] = BLOOD_BRIGHT;
    c[ImGuiCol_Header] = ImVec4(0.20f, 0.06f, 0.07f, 1.0f);
    c[ImGuiCol_HeaderHovered] = withAlpha(BLOOD, 0.85f);
    c[ImGuiCol_HeaderActive] = BLOOD_BRIGHT;
    c[ImGuiCol_Separator] = withAlpha(BLOOD, 0.45f);
    c[ImGuiCol_SeparatorHovered] = BLOOD;
    c[ImGuiCol_SeparatorActive] = BLOOD_BRIGHT;
    c[ImGuiCol_ResizeGrip] = withAlpha(BLOOD, 0.25f);
    c[ImGuiCol_ResizeGripHovered] = withAlpha(BLOOD, 0.7f);
    c[ImGuiCol_ResizeGripActive] = BLOOD_BRIGHT;
    c[ImGuiCol_Tab] = ImVec4(0.12f, 0.06f, 0.07f, 1.0f);
    c[ImGuiCol_TabHovered] = BLOOD;
    c[ImGuiCol_TabActive] = ImVec4(0.32f, 0.06f, 0.07f, 1.0f);
    c[ImGuiCol_TabUnfocused] = ImVec4(0.09f, 0.05f, 0.06f, 1.0f);
    c[ImGuiCol_TabUnfocusedActive] = ImVec4(0.20f, 0.06f, 0.07f, 1.0f);
    c[ImGuiCol_PlotHistogram] = BLOOD_BRIGHT;
    c[ImGuiCol_PlotHistogramHovered] = ImVec4(0.8f, 0.2f, 0.2f, 1.0f);
    c[ImGuiCol_TextSelectedBg] = withAlpha(BLOOD, 0.6f);
    c[ImGuiCol_DragDropTarget] = SICKLY_GREEN;
    c[ImGuiCol_NavHighlight] = BLOOD_BRIGHT;
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.72f);

    // Square corners: a rounded corner is a fan of triangles that SDL's software renderer draws
    // one at a time through a temporary surface, and it cost the HUD two thirds of its frame.
    style.WindowRounding = 0.0f;
    style.ChildRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.PopupRounding = 0.0f;
    style.GrabRounding = 0.0f;
    style.TabRounding = 0.0f;
    style.ScrollbarRounding = 0.0f;
    style.WindowBorderSize = 1.0f;
    style.FrameBorderSize = 0.0f;
    style.WindowPadding = ImVec2(12, 12);
    style.FramePadding = ImVec2(8, 5);
    style.ItemSpacing = ImVec2(8, 7);
    style.ItemInnerSpacing = ImVec2(6, 5);
    style.ScrollbarSize = 14.0f;
    style.GrabMinSize = 12.0f;
    style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
    if (mobile) {
        // Fingers are blunter than pointers: roomier controls and a hit area around them.
        style.FramePadding = ImVec2(14, 10);
        style.ItemSpacing = ImVec2(12, 12);
        style.ScrollbarSize = 24.0f;
        style.GrabMinSize = 24.0f;
        style.TouchExtraPadding = ImVec2(4, 4);
    }
    // Must come last, since it multiplies the sizes set so far, touch sizes included. ImGui rounds
    // down: frame padding (8, 5) at scale 1.5 becomes (12, 7).
    style.ScaleAllSizes(scale);
}

}  // namespace hf::ui
