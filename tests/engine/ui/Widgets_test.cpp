/*
 * Runs the widgets, the modal dialog, the toasts and UiSystem itself through real interface frames
 * and checks what they report. The interface is immediate mode, so a widget test keeps its state
 * in locals and hands the same `build` lambda to one frame after another. A plain frame has to
 * come first, since it lays the widgets out and fills the rectangles that later clicks aim at.
 * Results are read once the frames have run, from those locals or from the draw data and the input
 * state.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/Theme.h"

#include "UiTestHarness.h"

namespace hf {
namespace {

using testing::UiHarness;

// Remembers the rectangle of the last widget drawn.
struct Rect2 {
    // Screen coordinates, the space the harness moves the mouse in; meaningful only after a frame
    // has drawn the widget.
    ImVec2 min, max;
    void Grab() {
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
    }
};

TEST(UiWidgets, ButtonFiresOnceOnReleaseAndNotWhenDisabled) {
    UiHarness h;
    int clicks = 0;
    int disabledClicks = 0;
    Rect2 ok, off;
    auto build = [&] {
        if (ui::Button("Repair"))
            ++clicks;
        ok.Grab();
        if (ui::Button("Locked", ImVec2(0, 0), false))
            ++disabledClicks;
        off.Grab();
    };
    h.Frame(build);
    // The corners are passed by value, so `build` may refill `ok` while the click's three frames
    // run.
    h.Click(ok.min, ok.max, build);
    // An idle frame after the release shows that the click is not reported a second time.
    h.Frame(build);
    EXPECT_EQ(clicks, 1);
    h.Click(off.min, off.max, build);
    EXPECT_EQ(disabledClicks, 0);
    // A press and release inside one frame is still one click.
    h.Frame(build, [&](Input& in) {
        in.MoveMouse({(ok.min.x + ok.max.x) / 2, (ok.min.y + ok.max.y) / 2});
    });
    h.Frame(build, [](Input& in) {
        in.PressMouseButton(MouseButton::Left);
        in.ReleaseMouseButton(MouseButton::Left);
    });
    // One more frame, so that a release handled a frame late is still counted.
    h.Frame(build);
    EXPECT_EQ(clicks, 2);
}

TEST(UiWidgets, ToggleFlipsFromTheSwitchAndItsLabel) {
    UiHarness h;
    bool on = false;
    int changes = 0;
    Rect2 label;
    ImVec2 switchPos;
    auto build = [&] {
        switchPos = ImGui::GetCursorScreenPos();
        if (ui::Toggle("Second stick", &on))
            ++changes;
        label.Grab();  // the label is the last item
    };
    h.Frame(build);
    float fh = ImGui::GetFrameHeight();
    // The switch starts at the cursor position taken before the widget; half a frame height right
    // and down from there lands on it.
    h.Click(ImVec2(switchPos.x + fh * 0.5f, switchPos.y + fh * 0.5f), build);
    EXPECT_TRUE(on);
    h.Click(label.min, label.max, build);
    EXPECT_FALSE(on);
    EXPECT_EQ(changes, 2);
}

TEST(UiWidgets, SliderTakesThePointedValueWithinItsRange) {
    UiHarness h;
    int volume = 250;  // out of range: clamped on the first frame
    Rect2 r;
    auto build = [&] {
        // The fixed width ties pixels to values: across 400 pixels the range 0..100 gives about 4
        // pixels to a unit.
        ImGui::SetNextItemWidth(400);
        ui::SliderInt("Volume", &volume, 0, 100);
        r.Grab();
    };
    h.Frame(build);
    EXPECT_EQ(volume, 100);
    // One pixel inside the left edge, so that the pointer still hits the bar while asking for the
    // minimum.
    h.Click(ImVec2(r.min.x + 1, (r.min.y + r.max.y) / 2), build);
    EXPECT_EQ(volume, 0);
    h.Click(ImVec2(r.min.x + 200, (r.min.y + r.max.y) / 2), build);  // the middle of the bar
    EXPECT_NEAR(volume, 50, 2);

    float f = -3.0f;
    auto buildF = [&] { ui::SliderFloat("Gamma", &f, 0.5f, 2.0f); };
    h.Frame(buildF);
    // 0.5 is exact in binary, so the clamped value needs no tolerance.
    EXPECT_EQ(f, 0.5f);
}

TEST(UiWidgets, TextFieldValidatesAfterEditingAndLimitsLength) {
    UiHarness h;
    std::string name;
    std::string error;
    ui::TextFieldResult last;
    // `last` is overwritten on each frame and Press runs two, so a submission seen in the first
    // would be lost without this latch.
    bool everSubmitted = false;
    ui::TextFieldOptions opts;
    opts.maxLength = 6;
    // Order matters: an empty name breaks both rules and must give the first one's message. The
    // upper bound of 0 sets no limit, as the six-character name below passes.
    opts.validator = ui::AllOf(
        {ui::Required("Enter a name."), ui::LengthBetween(3, 0, "At least 3 characters.", "")});
    Rect2 r;
    auto build = [&] {
        last = ui::TextField("Nickname", &name, opts, &error);
        everSubmitted = everSubmitted || last.submitted;
        r.Grab();
    };
    h.Frame(build);
    EXPECT_FALSE(last.valid);
    EXPECT_EQ(error, "Enter a name.");
    h.Click(r.min, r.max, build);
    EXPECT_TRUE(h.input.IsKeyboardCapturedByInterface());
    EXPECT_EQ(h.input.GetAxisRaw("Horizontal"), 0);  // typing does not move the player
    h.Type("ab", build);
    EXPECT_EQ(name, "ab");
    EXPECT_EQ(error, "At least 3 characters.");
    // Two characters are already in the field and the limit is 6, so four of these six fit and the
    // last two are dropped.
    h.Type("цдефгх", build);  // Cyrillic counts as one character each
    EXPECT_EQ(name, "abцдеф");
    EXPECT_TRUE(last.valid);
    EXPECT_EQ(error, "");
    h.Press(Key::Return, build);
    EXPECT_TRUE(everSubmitted);
}

TEST(UiWidgets, ValidatorsCountCharactersNotBytes) {
    EXPECT_EQ(ui::CharacterCount("Вася"), 4u);
    EXPECT_EQ(ui::CharacterCount(""), 0u);
    auto len = ui::LengthBetween(2, 4, "short", "long");
    // One character but two bytes in UTF-8: a byte count would accept it as long enough.
    EXPECT_EQ(len("я"), "short");
    EXPECT_EQ(len("ябвг"), "");
    EXPECT_EQ(len("ябвгд"), "long");
    auto req = ui::Required("required");
    EXPECT_EQ(req("  \t"), "required");
    EXPECT_EQ(req(" x "), "");
    auto ascii = ui::CharactersAllowed(
        [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; }, "letters only");
    EXPECT_EQ(ascii("Player_1"), "");
    EXPECT_EQ(ascii("Player 1"), "letters only");
    // The predicate sees single bytes. Those of a Cyrillic letter are all 0x80 or above in UTF-8,
    // which isalnum refuses in the default C locale.
    EXPECT_EQ(ascii("Игрок"), "letters only");
}

TEST(UiWidgets, ScrollListAndTabsSelectByClicking) {
    UiHarness h;
    std::vector<std::string> maps = {"Asylum", "Warehouse", "Manor"};
    int selected = -1;
    int tab = 0;
    int listChanges = 0;
    int tabChanges = 0;
    Rect2 list, firstTab;
    auto build = [&] {
        if (ui::Tabs("tabs", {"Play", "Settings"}, &tab))
            ++tabChanges;
        firstTab.Grab();  // rectangle of the last tab ("Settings")
        if (ui::ScrollList("maps", maps, &selected, 5))
            ++listChanges;
        list.Grab();
    };
    h.Frame(build);
    float row = ImGui::GetTextLineHeightWithSpacing();
    // Rows start below the frame padding, so 2.5 row heights further down is the middle of the
    // third row, index 2.
    ImVec2 third(list.min.x + 30, list.min.y + ImGui::GetStyle().FramePadding.y + row * 2.5f);
    h.Click(third, build);
    EXPECT_EQ(selected, 2);
    h.Click(third, build);  // clicking the selected item again is no change
    EXPECT_EQ(listChanges, 1);
    h.Click(firstTab.min, firstTab.max, build);
    EXPECT_EQ(tab, 1);
    h.Click(firstTab.min, firstTab.max, build);  // the open tab does not react
    EXPECT_EQ(tabChanges, 1);

    maps.pop_back();
    h.Frame(build);
    EXPECT_EQ(selected, 1);  // clamped into the shorter list
}

TEST(UiWidgets, ModalDialogRunsItsCallbackAfterClosing) {
    UiHarness h;
    h.ownWindows = true;
    ui::ModalDialog dialog;
    std::vector<std::string> calls;
    auto build = [&] { dialog.Draw(); };
    dialog.Show(
        "Delete this map?", [&] { calls.push_back("ok"); }, false,
        [&] { calls.push_back("cancel"); });
    // Replaces the first request before it was ever drawn; neither of the first one's callbacks
    // may run, which the exact content of `calls` proves later.
    dialog.Show(
        "Renumber every object?", [&] { calls.push_back("ok2"); }, false,
        [&] { calls.push_back("cancel2"); });
    EXPECT_EQ(dialog.Message(), "Renumber every object?");
    // Two frames let the box open and settle before its buttons are located.
    h.Frame(build);
    h.Frame(build);
    ImVec2 min, max;
    // Button 0 is OK and 1 is Cancel. ButtonRect returns false for a button that is not there, so
    // the test stops here rather than click at corners that were never set.
    ASSERT_TRUE(dialog.ButtonRect(1, min, max));
    // Clicks outside a modal box do nothing.
    h.Click(ImVec2(5, 5), build);
    EXPECT_TRUE(dialog.IsOpen());
    h.Click(min, max, build);
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel2"}));
    EXPECT_FALSE(dialog.IsOpen());
    h.Frame(build);
    EXPECT_FALSE(dialog.ButtonRect(0, min, max));

    // OK only: no Cancel button; a callback may show the dialog again.
    dialog.Show("First", [&] { dialog.Show("Second"); });
    h.Frame(build);
    h.Frame(build);
    EXPECT_FALSE(dialog.ButtonRect(1, min, max));
    ASSERT_TRUE(dialog.ButtonRect(0, min, max));
    h.Click(min, max, build);
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Message(), "Second");
    h.Frame(build);
    h.Frame(build);
    EXPECT_TRUE(dialog.ButtonRect(0, min, max));
    dialog.Hide();
    h.Frame(build);
    h.Frame(build);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_FALSE(dialog.ButtonRect(0, min, max));
}

TEST(UiWidgets, ToastsExpireAndKeepTheNewest) {
    UiHarness h;
    h.ui.Toasts().Show("Saved", 1.0f);
    h.ui.Toasts().Show("Upload failed!");
    ASSERT_EQ(h.ui.Toasts().Entries().size(), 2u);
    // 70 frames are about 1.17 s, past the 1 s given to "Saved" but within the default time of the
    // other toast. The 120 frames further down bring the total to 190, about 3.17 s, when that one
    // has to be gone too.
    for (int i = 0; i < 70; ++i)
        h.Frame({});  // 70 / 60 s
    ASSERT_EQ(h.ui.Toasts().Entries().size(), 1u);
    EXPECT_EQ(h.ui.Toasts().Entries()[0].text, "Upload failed!");
    for (int i = 0; i < 120; ++i)
        h.Frame({});
    EXPECT_TRUE(h.ui.Toasts().Entries().empty());

    ui::Toasts t;
    t.maxVisible = 2;
    for (const char* s : {"a", "b", "c"})
        t.Show(s);
    // With room for two, the third Show pushes out "a"; entries run from oldest to newest, so "b"
    // comes first.
    ASSERT_EQ(t.Entries().size(), 2u);
    EXPECT_EQ(t.Entries()[0].text, "b");
}

TEST(UiWidgets, ProgressBarClampsAndDraws) {
    // The filled part is drawn in the bar colour; its share of the bar is the fraction clamped
    // into 0..1, and a fraction that is not a number draws an empty bar.
    struct Case {
        float fraction;
        float filled;
    };
    const Case cases[] = {
        {0.25f, 0.25f}, {1.7f, 1.0f},          {std::numeric_limits<float>::infinity(), 1.0f},
        {-0.5f, 0.0f},  {std::nanf(""), 0.0f}, {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fraction " << c.fraction);
        UiHarness h;
        Rect2 bar;
        h.Frame([&] {
            ui::ProgressBar(c.fraction, "Loading");
            bar.Grab();
        });
        // On a bar wider than 100 pixels the tolerance of 0.03 below is worth at least 3 pixels,
        // enough for soft edges and rounding.
        ASSERT_GT(bar.max.x - bar.min.x, 100.0f);
        const ImU32 fill = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
        const ImDrawData* data = ImGui::GetDrawData();
        ASSERT_NE(data, nullptr);
        // Starting at the left edge makes a bar without any filled vertex count as a share of 0.
        float right = bar.min.x;
        bool allFinite = true;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                // A NaN position fails the comparisons below and would go unnoticed, so finiteness
                // is tracked apart from them.
                allFinite = allFinite && std::isfinite(v.pos.x) && std::isfinite(v.pos.y);
                if (v.col == fill && v.pos.y >= bar.min.y && v.pos.y <= bar.max.y)
                    right = std::max(right, v.pos.x);
            }
        }
        EXPECT_TRUE(allFinite);
        const float share = (right - bar.min.x) / (bar.max.x - bar.min.x);
        EXPECT_NEAR(share, c.filled, 0.03f);
    }
}

TEST(UiSystem, TellsInputWhenThePointerIsOverTheInterface) {
    UiHarness h;
    h.ownWindows = true;
    auto build = [] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(200, 150));
        ImGui::Begin("Floors");
        ImGui::TextUnformatted("Floor 1");
        ImGui::End();
    };
    h.Frame(build, [](Input& in) { in.MoveMouse({150, 150}); });
    // ImGui finds the hovered window from the layout of the frame before, so the window must have
    // been drawn once already.
    h.Frame(build);
    EXPECT_TRUE(h.input.IsPointerOverInterface());
    h.Frame(build, [](Input& in) { in.MoveMouse({600, 600}); });
    EXPECT_FALSE(h.input.IsPointerOverInterface());
    EXPECT_FALSE(h.input.IsKeyboardCapturedByInterface());
    // Any point can be asked about, wherever the pointer is.
    EXPECT_TRUE(h.ui.IsOverInterface(110, 110));
    // The window spans x 100..300 and y 100..250: this point is just inside the far corner, and x
    // = 301 is just past the right edge.
    EXPECT_TRUE(h.ui.IsOverInterface(299, 249));
    EXPECT_FALSE(h.ui.IsOverInterface(301, 150));
    EXPECT_FALSE(h.ui.IsOverInterface(50, 50));
    // A window no longer drawn stops counting after a frame.
    h.Frame({});
    h.Frame({});
    EXPECT_FALSE(h.ui.IsOverInterface(150, 150));
}

TEST(UiSystem, FontFollowsDensityAndDevice) {
    struct Case {
        bool mobile;
        float dpi;
        float size;
    };
    // Desktop sizes are 16 x dpi / 96 but not below 16: 144 gives 24, while 72 and 0 stay at 16. A
    // phone gets 3.2 mm, about 50.4 at 400 dpi; at 100 dpi that would be 12.6, so the minimum of
    // 20 applies.
    for (const Case& c :
         {Case{false, 96, 16}, Case{false, 144, 24}, Case{false, 0, 16}, Case{false, 72, 16},
          Case{true, 400, 3.2f / 25.4f * 400}, Case{true, 100, 20}}) {
        EXPECT_NEAR(ui::InterfaceFontSize(c.mobile, c.dpi), c.size, 1e-3)
            << (c.mobile ? "phone " : "desktop ") << c.dpi;
    }
    UiSystem phone(UiOptions{true, 400.0f});
    EXPECT_GT(phone.Scale(), 3.0f);
    ASSERT_NE(phone.BodyFont(), nullptr);
    EXPECT_NEAR(phone.BodyFont()->FontSize, phone.FontSize(), 1e-3);
    // Russian text has glyphs (not the fallback character).
    EXPECT_NE(phone.BodyFont()->FindGlyphNoFallback(0x0416), nullptr);  // Ж
    EXPECT_NE(phone.BodyFont()->FindGlyphNoFallback(0x2026), nullptr);  // …
    // Constructing a UiSystem makes it the current one.
    EXPECT_EQ(UiSystem::Current(), &phone);
}

}  // namespace
}  // namespace hf
