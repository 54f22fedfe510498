/*
 * Drives a PropertyInspector with simulated clicks and typing and checks what arrives in a live
 * component. Clicks are aimed at field rectangles from the last drawn frame, so the fixture draws
 * one frame before a test begins. The harness calls take the same build callback, which draws the
 * inspector window again. Results are read from the component itself and from a list of field
 * names filled by the change event.
 */
#include "engine/ui/Inspector.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"

#include "UiTestHarness.h"

namespace hf {
namespace {

using testing::UiHarness;

// Marks objects that a reference field may point at.
class Marker : public Component {};

// The order matches the names given to Enum in RegisterTypes, so the third name stands for Locked.
enum class DoorState { Closed, Open, Locked };

// A component with one field of every kind the inspector edits.
class Props : public Component {
public:
    int count = 3;
    float radius = 1.5f;
    bool enableShadows = true;
    std::string label = "door";
    DoorState state = DoorState::Closed;
    Color tint = Color::White();
    Vec2 size{10, 10};
    Ref<GameObject> target;
    Ref<Marker> marker;
    int id = 7;  // shown read-only
    // Reached through a getter and a setter, and the setter refuses zero and below.
    int positive = 1;
};

// Runs in the fixture's constructor, so the same types are registered again for each test.
void RegisterTypes() {
    Reflect<Marker>("Marker").Register();
    // The broken property declares a colour but its getter returns text, which gives the inspector
    // a value that does not fit its kind.
    Reflect<Props>("Props")
        .Field("count", &Props::count)
        .Field("radius", &Props::radius)
        .Field("enableShadows", &Props::enableShadows)
        .Field("label", &Props::label)
        .Enum("state", &Props::state, {"Closed", "Open", "Locked"})
        .Field("tint", &Props::tint)
        .Field("size", &Props::size)
        .Field("target", &Props::target)
        .Field("marker", &Props::marker)
        .Field("ID", &Props::id)
        .Property(
            "positive", FieldKind::Int, [](const Props& p) -> FieldValue { return p.positive; },
            [](Props& p, const FieldValue& v) {
                int n = std::get<int>(v);
                // Throwing before the assignment keeps the old value: typing -5 leaves 1 in place,
                // and the message turns up in LastError.
                if (n <= 0)
                    throw std::invalid_argument("must be above 0");
                p.positive = n;
            })
        .Property(
            "broken", FieldKind::Color,
            [](const Props&) -> FieldValue { return std::string("not a colour"); },
            [](Props&, const FieldValue&) {})
        .Register();
}

class InspectorTest : public ::testing::Test {
protected:
    InspectorTest()
        : door(GameObject::Create("Door")),
          lamp(GameObject::Create("Lamp")),
          crate(GameObject::Create("Crate")) {
        RegisterTypes();
        props = &door.AddComponent<Props>();
        lampMarker = &lamp.AddComponent<Marker>();
        // Compares the registered name, which is ID, not the member name id.
        inspector.isReadOnly = [](const Component&, const FieldInfo& f) { return f.name == "ID"; };
        changed = inspector.onValueChanged.Subscribe(
            [this](Component&, const FieldInfo& f) { changes.push_back(f.name); });
        inspector.Inspect(&door);
        h.ownWindows = true;
        // Without this first frame there would be no rectangles for ClickField to find.
        h.Frame(build);
    }

    // Clicks the widget of `field` as drawn in the last frame.
    void ClickField(const std::string& field) {
        ImVec2 min, max;
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_TRUE(inspector.FieldRect(field, min, max)) << field;
        h.Click(min, max, build);
    }

    // Declared first because the object references below are initialised by GameObject::Create,
    // and so destroyed last.
    Application app;
    GameObject& door;
    GameObject& lamp;
    GameObject& crate;
    Props* props = nullptr;
    Marker* lampMarker = nullptr;
    PropertyInspector inspector;
    std::vector<std::string> changes;
    // Declared after the inspector and the list, so the subscription ends before either of them is
    // destroyed.
    Subscription changed;
    UiHarness h;
    std::function<void()> build = [this] {
        // A fixed place and size keep the rectangles of the last frame valid for the next click.
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(520, 700));
        inspector.DrawWindow("Inspector");
    };
};

TEST_F(InspectorTest, EditsNumbersAndTextByTyping) {
    ClickField("count");
    h.ReplaceText("42", build);
    EXPECT_EQ(props->count, 42);

    ClickField("radius");
    h.ReplaceText("2.25", build);
    EXPECT_FLOAT_EQ(props->radius, 2.25f);

    ClickField("label");
    // Cyrillic letters take two bytes each in UTF-8, so this also covers text beyond ASCII.
    h.ReplaceText("Дверь подвала", build);
    EXPECT_EQ(props->label, "Дверь подвала");

    // The first of the two boxes (x).
    ImVec2 min, max;
    // A field can also be asked for with its component's name in front.
    ASSERT_TRUE(inspector.FieldRect("Props.size", min, max));
    // One rectangle spans both boxes, so the click goes a fifth of the way across: for a rectangle
    // from 100 to 300 that is x = 140, inside the first box.
    h.Click(ImVec2(min.x + (max.x - min.x) * 0.2f, (min.y + max.y) / 2), build);
    h.ReplaceText("4", build);
    EXPECT_FLOAT_EQ(props->size.x, 4.0f);
    EXPECT_FLOAT_EQ(props->size.y, 10.0f);

    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), "count");
    EXPECT_NE(std::find(changes.begin(), changes.end(), "label"), changes.end());
}

TEST_F(InspectorTest, TogglesBooleansAndPicksEnumValues) {
    ClickField("enableShadows");
    EXPECT_FALSE(props->enableShadows);

    ClickField("state");  // opens the list of names below the box
    ImVec2 min, max;
    ASSERT_TRUE(inspector.FieldRect("state", min, max));
    float row = ImGui::GetTextLineHeightWithSpacing();
    // Two and a half rows below the padding is the middle of the third entry. With rows of 20 and
    // a padding of 8 that is 58 below the box, and the third row spans 48 to 68.
    ImVec2 locked(min.x + 20, max.y + ImGui::GetStyle().WindowPadding.y + row * 2.5f);
    h.Click(locked, build);
    EXPECT_EQ(props->state, DoorState::Locked);
}

TEST_F(InspectorTest, ReadOnlyFieldsAndRefusedValuesStayUnchanged) {
    ClickField("ID");
    h.ReplaceText("99", build);
    EXPECT_EQ(props->id, 7);

    ClickField("positive");
    h.ReplaceText("-5", build);
    EXPECT_EQ(props->positive, 1);
    EXPECT_NE(inspector.LastError().find("must be above 0"), std::string::npos);
    // A refused value must not be announced as a change.
    EXPECT_EQ(std::find(changes.begin(), changes.end(), "positive"), changes.end());
}

TEST_F(InspectorTest, ColourPickerReportsItselfOpenAndEdits) {
    EXPECT_FALSE(inspector.IsPickerOpen());
    ClickField("tint");
    EXPECT_TRUE(inspector.IsColorPickerOpen());
    EXPECT_TRUE(inspector.IsPickerOpen());
    EXPECT_FALSE(inspector.IsObjectPickerOpen());
    // Drag across the saturation/value square: the colour changes from white.
    ImVec2 min, max;
    ASSERT_TRUE(inspector.FieldRect("tint", min, max));
    ImVec2 pad = ImGui::GetStyle().WindowPadding;
    // Measured from the middle of the field: the padding plus 30 pixels right and down leads past
    // the popup's edge into the square.
    ImVec2 inSquare((min.x + max.x) / 2 + pad.x + 30, (min.y + max.y) / 2 + pad.y + 30);
    h.Click(inSquare, build);
    EXPECT_NE(props->tint, Color::White());
    EXPECT_NE(std::find(changes.begin(), changes.end(), "tint"), changes.end());
    h.Press(Key::Escape, build);
    h.Frame(build);
    EXPECT_FALSE(inspector.IsColorPickerOpen());
}

TEST_F(InspectorTest, ObjectPickerOffersMatchingObjectsAndSetsTheReference) {
    ClickField("marker");
    h.Frame(build);  // the search box takes the keyboard once the picker is up
    EXPECT_TRUE(inspector.IsObjectPickerOpen());
    EXPECT_TRUE(inspector.IsPickerOpen());
    // Only the lamp carries a Marker: searching for the crate finds nothing to pick.
    h.Type("crate", build);
    h.Press(Key::Return, build);
    // Return with no match picks nothing and leaves the picker open for another search.
    EXPECT_EQ(props->marker.Get(), nullptr);
    EXPECT_TRUE(inspector.IsObjectPickerOpen());
    // The search ignores case, so LAM finds Lamp. Unlike Type, ReplaceText needs no separate
    // Return here to make the pick.
    h.ReplaceText("LAM", build);
    EXPECT_EQ(props->marker.Get(), lampMarker);
    h.Frame(build);
    EXPECT_FALSE(inspector.IsObjectPickerOpen());

    // A plain object reference may point at any object.
    ClickField("target");
    h.Frame(build);
    h.Type("cra", build);
    h.Press(Key::Return, build);
    EXPECT_EQ(props->target.Get(), &crate);
}

TEST_F(InspectorTest, AFieldOfTheWrongKindIsShownNotEdited) {
    ImVec2 min, max;
    // A field that is not drawn as an editor has no rectangle, so FieldRect returns false.
    EXPECT_FALSE(inspector.FieldRect("broken", min, max));
    EXPECT_TRUE(inspector.FieldRect("positive", min, max));  // the fields around it still draw
}

TEST_F(InspectorTest, FiltersComponentsAndFollowsTheSelection) {
    // The filter edits the list in place; whatever it erases is not drawn.
    inspector.componentFilter = [](GameObject&, std::vector<Component*>& list) {
        std::erase_if(list, [](Component* c) { return dynamic_cast<Props*>(c) == nullptr; });
    };
    inspector.fieldFilter = [](const Component&, const FieldInfo& f) { return f.name != "tint"; };
    h.Frame(build);
    ImVec2 min, max;
    EXPECT_TRUE(inspector.FieldRect("count", min, max));
    EXPECT_FALSE(inspector.FieldRect("tint", min, max));

    inspector.Inspect(&lamp);  // a Marker only, which the filter removes
    h.Frame(build);
    EXPECT_FALSE(inspector.FieldRect("count", min, max));

    inspector.Inspect(&door);
    h.Frame(build);
    ClickField("Props.count");
    // A number field is edited in place, so clicking it opens no picker.
    EXPECT_FALSE(inspector.IsPickerOpen());
    // The inspected object going away empties the inspector instead of dangling.
    Destroy(door);
    // Destruction is completed here, after which door and props must no longer be used.
    app.FlushDestroyed();
    EXPECT_EQ(inspector.Inspected(), nullptr);
    // Drawing with nothing inspected has to work and must also drop the old rectangles.
    h.Frame(build);
    EXPECT_FALSE(inspector.FieldRect("count", min, max));
}

}  // namespace
}  // namespace hf
