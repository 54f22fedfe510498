/*
 * Looks up a signal's shape and its two colours in one constant table and draws the mark with
 * ImGui draw list primitives. DrawMark joins the two halves: StyleOf gives the shape, SignalColour
 * picks the colour, WithAlpha fades it and DrawShape paints the result. DrawShape works purely
 * from its arguments, so it can also draw a shape in a colour that is not in the table. The
 * palette choice is read from the current settings on each call and not cached, so a changed
 * setting shows the next time a mark is drawn.
 */
#include "game/ui/SignalPalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "game/core/GameSettings.h"

namespace hf::ui {

namespace {

// Indexed by Signal. The safe colours are the blue, sky blue, orange, yellow, vermillion and
// purple tones that stay apart with red-green (protan, deutan) and blue-yellow (tritan) colour
// blindness; where two rows share a colour their shapes differ.
constexpr std::array<SignalStyle, static_cast<std::size_t>(Signal::Count)> STYLES = {{
    {IM_COL32(245, 240, 225, 255), IM_COL32(245, 240, 225, 255), MarkShape::RingedCircle},
    {IM_COL32(90, 170, 255, 255), IM_COL32(86, 180, 233, 255), MarkShape::Circle},
    {IM_COL32(220, 45, 45, 255), IM_COL32(213, 94, 0, 255), MarkShape::Spikes},
    {IM_COL32(240, 186, 40, 255), IM_COL32(230, 159, 0, 255), MarkShape::Square},
    {IM_COL32(88, 214, 112, 255), IM_COL32(0, 114, 178, 255), MarkShape::Diamond},
    {IM_COL32(150, 190, 240, 255), IM_COL32(204, 121, 167, 255), MarkShape::Triangle},
    {IM_COL32(235, 70, 70, 255), IM_COL32(213, 94, 0, 255), MarkShape::Cross},
    {IM_COL32(230, 210, 120, 255), IM_COL32(240, 228, 66, 255), MarkShape::Ring},
    {IM_COL32(168, 28, 28, 255), IM_COL32(213, 94, 0, 255), MarkShape::Heart},
    {IM_COL32(168, 28, 28, 255), IM_COL32(213, 94, 0, 255), MarkShape::Saltire},
    {IM_COL32(107, 143, 77, 255), IM_COL32(86, 180, 233, 255), MarkShape::Check},
    {IM_COL32(205, 170, 125, 255), IM_COL32(240, 228, 66, 255), MarkShape::Door},
}};

// The alpha bits are zero here; DrawShape sets them before it scales the edge to the fill's alpha.
constexpr ImU32 EDGE_RGB = IM_COL32(10, 10, 12, 0);

// Scales the alpha that `c` already has instead of replacing it: 255 at 0.5 gives 128, and 128 at
// 0.5 gives 64. The factor is clamped to 0..1, so the result fits in eight bits and the shift
// cannot spill into the colour channels.
ImU32 WithAlpha(ImU32 c, float alpha) {
    const auto a = static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFFu);
    const auto scaled = static_cast<ImU32>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * a));
    return (c & ~IM_COL32_A_MASK) | (scaled << IM_COL32_A_SHIFT);
}

}  // namespace

const SignalStyle& StyleOf(Signal s) {
    const auto i = static_cast<std::size_t>(s);
    // A value outside the table, such as Signal::Count or a negative number (huge once cast to
    // size_t), gets row 0, so at() does not throw.
    return STYLES.at(i < STYLES.size() ? i : 0);
}

bool ColourBlindPalette() {
    return core::GameSettings::currentSettings.colourBlindPalette;
}

ImU32 SignalColour(Signal s, bool colourBlind) {
    const SignalStyle& st = StyleOf(s);
    return colourBlind ? st.colourBlind : st.standard;
}

ImU32 SignalColour(Signal s) {
    return SignalColour(s, ColourBlindPalette());
}

ImVec4 SignalColourVec(Signal s, float alpha) {
    ImVec4 v = ImGui::ColorConvertU32ToFloat4(SignalColour(s));
    // Multiplies like WithAlpha but without the clamp, so the caller keeps `alpha` within 0..1.
    v.w *= alpha;
    return v;
}

void DrawShape(ImDrawList* dl, MarkShape shape, ImVec2 c, float r, ImU32 fill) {
    if (dl == nullptr)
        return;
    const float alpha = static_cast<float>((fill >> IM_COL32_A_SHIFT) & 0xFFu) / 255.0f;
    // The edge is made opaque first and then scaled by the fill's own alpha, so a faded mark fades
    // as a whole instead of keeping a solid outline.
    const ImU32 edge = WithAlpha(EDGE_RGB | IM_COL32_A_MASK, alpha);
    // Outline width grows with the mark but stays at least one pixel: r = 10 gives 2.8, while r =
    // 3 would give 0.84 and is raised to 1. The strokes below are multiples of it.
    const float line = std::max(1.0f, r * 0.28f);
    const float x = c.x;
    const float y = c.y;
    switch (shape) {
        case MarkShape::Circle:
            dl->AddCircleFilled(c, r, fill, 20);
            dl->AddCircle(c, r, edge, 20, line);
            break;
        case MarkShape::RingedCircle:
            // The disc shrinks to 0.7 r to leave a gap for the dark edge before the outer ring,
            // which is drawn at r in the fill colour.
            dl->AddCircleFilled(c, r * 0.7f, fill, 20);
            dl->AddCircle(c, r * 0.7f, edge, 20, line);
            dl->AddCircle(c, r, fill, 20, line * 0.8f);
            break;
        case MarkShape::Spikes: {
            // Four points and a dark core: nothing else is drawn with points.
            const float o = r * 1.25f;
            // Distance of the inner corners from the centre along both axes. With r = 10 the tips
            // reach 12.5 pixels and the inner corners sit 4.2 pixels across and 4.2 up or down.
            // The points run clockwise from the top tip: even indices are tips, odd ones inner
            // corners.
            const float i = r * 0.42f;
            const ImVec2 pts[8] = {{x, y - o}, {x + i, y - i}, {x + o, y}, {x + i, y + i},
                                   {x, y + o}, {x - i, y + i}, {x - o, y}, {x - i, y - i}};
            // Filled as the four points and the square between them (all convex).
            dl->AddTriangleFilled(pts[0], pts[1], pts[7], fill);
            dl->AddTriangleFilled(pts[2], pts[3], pts[1], fill);
            dl->AddTriangleFilled(pts[4], pts[5], pts[3], fill);
            dl->AddTriangleFilled(pts[6], pts[7], pts[5], fill);
            dl->AddQuadFilled(pts[1], pts[3], pts[5], pts[7], fill);
            // The outline needs the points in order round the star; the closed flag joins the last
            // one back to the first.
            dl->AddPolyline(pts, 8, edge, ImDrawFlags_Closed, line * 0.7f);
            dl->AddCircleFilled(c, r * 0.22f, edge, 10);
            break;
        }
        case MarkShape::Square:
            dl->AddRectFilled(ImVec2(x - r, y - r), ImVec2(x + r, y + r), fill);
            dl->AddRect(ImVec2(x - r, y - r), ImVec2(x + r, y + r), edge, 0.0f, 0, line);
            break;
        case MarkShape::Diamond: {
            // The tips reach past r because a diamond covers less than a disc of the same reach:
            // at 1.3 r its area is 3.38 r², close to the disc's 3.14 r².
            const float d = r * 1.3f;
            const ImVec2 pts[4] = {{x, y - d}, {x + d, y}, {x, y + d}, {x - d, y}};
            dl->AddConvexPolyFilled(pts, 4, fill);
            dl->AddPolyline(pts, 4, edge, ImDrawFlags_Closed, line);
            break;
        }
        case MarkShape::Triangle: {
            const ImVec2 a(x, y - r), b(x + r, y + r * 0.8f), t(x - r, y + r * 0.8f);
            dl->AddTriangleFilled(a, b, t, fill);
            dl->AddTriangle(a, b, t, edge, line * 0.75f);
            break;
        }
        case MarkShape::Cross: {
            // Half the thickness of a bar: r = 10 gives two bars 16 pixels long and 7 thick.
            const float t = r * 0.35f;
            dl->AddRectFilled(ImVec2(x - r * 0.8f, y - t), ImVec2(x + r * 0.8f, y + t), fill);
            dl->AddRectFilled(ImVec2(x - t, y - r * 0.8f), ImVec2(x + t, y + r * 0.8f), fill);
            break;
        }
        case MarkShape::Ring:
            // The stroke is centred on 0.6 r, so r = 10 paints from 4.25 to 7.75 pixels and leaves
            // the middle open.
            dl->AddCircle(c, r * 0.6f, fill, 12, line * 1.25f);
            break;
        case MarkShape::Heart: {
            // Two discs of radius 0.525 r stand 0.5 r either side of the centre, so they just
            // overlap and leave no slit between the lobes. The triangle below is about as wide as
            // both discs together and runs down to the point at y + r.
            const float h = r * 0.5f;
            dl->AddCircleFilled(ImVec2(x - h, y - h * 0.4f), h * 1.05f, fill, 14);
            dl->AddCircleFilled(ImVec2(x + h, y - h * 0.4f), h * 1.05f, fill, 14);
            dl->AddTriangleFilled(ImVec2(x - r * 1.02f, y - h * 0.1f),
                                  ImVec2(x + r * 1.02f, y - h * 0.1f), ImVec2(x, y + r), fill);
            break;
        }
        case MarkShape::Saltire:
            dl->AddLine(ImVec2(x - r * 0.8f, y - r * 0.8f), ImVec2(x + r * 0.8f, y + r * 0.8f),
                        fill, line * 1.3f);
            dl->AddLine(ImVec2(x + r * 0.8f, y - r * 0.8f), ImVec2(x - r * 0.8f, y + r * 0.8f),
                        fill, line * 1.3f);
            break;
        case MarkShape::Door: {
            const ImVec2 lo(x - r * 0.6f, y - r);
            const ImVec2 hi(x + r * 0.6f, y + r);
            dl->AddRectFilled(lo, hi, fill);
            dl->AddRect(lo, hi, edge, 0.0f, 0, line * 0.75f);
            // The extra half pixel keeps the knob visible on small marks: r = 5 gives 1.2 instead
            // of 0.7.
            dl->AddCircleFilled(ImVec2(x + r * 0.3f, y), r * 0.14f + 0.5f, edge, 8);
            break;
        }
        case MarkShape::Check:
            // Both strokes meet at (x - 0.2 r, y + 0.7 r); move that point in both calls or the
            // tick comes apart.
            dl->AddLine(ImVec2(x - r * 0.85f, y), ImVec2(x - r * 0.2f, y + r * 0.7f), fill,
                        line * 1.3f);
            dl->AddLine(ImVec2(x - r * 0.2f, y + r * 0.7f), ImVec2(x + r * 0.9f, y - r * 0.75f),
                        fill, line * 1.3f);
            break;
    }
}

void DrawMark(ImDrawList* dl, Signal s, ImVec2 c, float r, float alpha) {
    DrawShape(dl, StyleOf(s).shape, c, r, WithAlpha(SignalColour(s), alpha));
}

void InlineMark(Signal s) {
    // The mark sits in the middle of a square one text line high. For a 20 pixel line the radius
    // is 7.2, so even a diamond's tips, at 9.36 pixels, stay within the 10 available on each side.
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    DrawMark(ImGui::GetWindowDrawList(), s, ImVec2(at.x + h * 0.5f, at.y + h * 0.5f), h * 0.36f);
    // Draw list calls do not move the layout cursor, so the dummy item reserves the square;
    // without it the next item would be laid over the mark.
    ImGui::Dummy(ImVec2(h, h));
    ImGui::SameLine();
}

}  // namespace hf::ui
