/*
 * Draws an object's components as collapsible groups with one editing widget per reflected field.
 * Each drawn frame reads every shown field anew through its getter, lets the widget change a local
 * copy, and passes an edited value to the field's setter. The picker flags and the rectangle table
 * are reset when drawing starts and filled on the way, so what callers read between frames
 * describes the last one drawn. A setter refuses a value by throwing; the message then stays below
 * the fields until an edit succeeds or another object is inspected.
 */
#include "engine/ui/Inspector.h"

#include <algorithm>
#include <sstream>

#include <imgui_stdlib.h>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

namespace hf {

namespace {

// Every field uses the same popup names. They stay apart because DrawField pushes the field name,
// and its callers the component index and object id, onto the id stack.
constexpr const char* COLOR_POPUP = "##colorpicker";
constexpr const char* OBJECT_POPUP = "##objectpicker";

// A game object shows its name and a component its owner's name with the type, such as "Lamp
// (Light)".
std::string Describe(Object* o, const std::string& none) {
    if (o == nullptr)
        return none;
    if (auto* go = dynamic_cast<GameObject*>(o))
        return go->name();
    if (auto* c = dynamic_cast<Component*>(o)) {
        return c->gameObject().name() + " (" + c->TypeName() + ")";
    }
    return "?";
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // An empty search matches everything, so a freshly opened picker lists all candidates.
    if (part.empty())
        return true;
    return ToLower(text).find(ToLower(part)) != std::string::npos;
}

// True when `value` holds the alternative that fields of `kind` carry.
bool HoldsKind(FieldKind kind, const FieldValue& value) {
    // This check must agree with the std::get calls in DrawField, which would throw on another
    // alternative. Enums travel as int, like plain integers.
    switch (kind) {
        case FieldKind::Int:
        case FieldKind::Enum:
            return std::holds_alternative<int>(value);
        case FieldKind::Float:
            return std::holds_alternative<float>(value);
        case FieldKind::Bool:
            return std::holds_alternative<bool>(value);
        case FieldKind::String:
            return std::holds_alternative<std::string>(value);
        case FieldKind::Vec2:
            return std::holds_alternative<Vec2>(value);
        case FieldKind::Vec3:
            return std::holds_alternative<Vec3>(value);
        case FieldKind::Color:
            return std::holds_alternative<Color>(value);
        case FieldKind::ObjectRef:
            return std::holds_alternative<Object*>(value);
        case FieldKind::StringList:
            return std::holds_alternative<std::vector<std::string>>(value);
    }
    return false;
}

// A final newline adds no extra entry: "a\nb\n" gives two lines, and "" gives none. Blank lines in
// between are kept.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

}  // namespace

void PropertyInspector::Inspect(GameObject* object) {
    // Choosing the same object again keeps its open picker, search text and error.
    if (object == inspected_.Get())
        return;
    inspected_ = object;
    colorPickerOpen_ = false;
    objectPickerOpen_ = false;
    lastError_.clear();
    pickerSearch_.clear();
}

bool PropertyInspector::FieldRect(const std::string& fieldName, ImVec2& min, ImVec2& max) const {
    auto it = rects_.find(fieldName);
    // A field that was not drawn has no entry, for instance one under a collapsed header; min and
    // max are then left as they were.
    if (it == rects_.end())
        return false;
    min = it->second.first;
    max = it->second.second;
    return true;
}

void PropertyInspector::DrawWindow(const char* title) {
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetFontSize() * 22.0f, ImGui::GetFontSize() * 28.0f),
                             ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title))
        DrawContents();
    // ImGui requires End even when Begin returns false for a collapsed window.
    ImGui::End();
}

void PropertyInspector::DrawContents() {
    colorPickerSeen_ = false;
    objectPickerSeen_ = false;
    rects_.clear();
    GameObject* go = inspected_.Get();
    // An object already waiting for destruction counts as no selection, so its components are not
    // touched any more.
    if (go == nullptr || go->IsDestroyRequested()) {
        std::string nothing =
            ui::EngineText(nothingLabel, "Engine.Inspector.Nothing", "Nothing selected");
        // Passing the text through "%s" keeps a percent sign in it from being read as a format.
        ImGui::TextDisabled("%s", nothing.c_str());
        colorPickerOpen_ = objectPickerOpen_ = false;
        return;
    }
    // A new object gets new widget ids, so a picker left open for the previous one vanishes.
    ImGui::PushID(static_cast<int>(go->GetInstanceID() & 0x7fffffff));
    ImGui::TextUnformatted(go->name().c_str());
    ImGui::Separator();
    // The filter edits this local list, so it changes what is shown and not the object itself.
    std::vector<Component*> components = go->GetAllComponents();
    if (componentFilter)
        componentFilter(*go, components);
    int index = 0;
    for (Component* c : components) {
        if (c == nullptr)
            continue;
        const ComponentType* type = TypeRegistry::Instance().TypeOf(*c);
        if (type == nullptr)
            continue;
        // The index advances only for components that are drawn. It serves as their widget id,
        // because an object may carry two of the same type.
        DrawComponent(*c, *type, index++);
    }
    // Drawn after the components, so an edit refused in this frame shows its message at once.
    if (!lastError_.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::palette::ERROR_TEXT);
        ImGui::TextWrapped("%s", lastError_.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::PopID();
    // Published only at the end, so a popup that closed for any reason, even by its field no
    // longer being drawn, reads as closed after this frame.
    colorPickerOpen_ = colorPickerSeen_;
    objectPickerOpen_ = objectPickerSeen_;
}

void PropertyInspector::DrawComponent(Component& c, const ComponentType& type, int index) {
    ImGui::PushID(index);
    if (ImGui::CollapsingHeader(type.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        for (const FieldInfo& f : type.fields) {
            if (fieldFilter && !fieldFilter(c, f))
                continue;
            // A field without a setter can only be shown; isReadOnly can lock further fields but
            // cannot unlock this one.
            bool readOnly = !f.set || (isReadOnly && isReadOnly(c, f));
            DrawField(c, type, f, readOnly);
        }
    }
    ImGui::PopID();
}

void PropertyInspector::DrawField(Component& c, const ComponentType& type, const FieldInfo& f,
                                  bool readOnly) {
    ImGui::PushID(f.name.c_str());
    FieldValue value;
    // A throwing getter costs only its own row: the message takes the widget's place and the other
    // fields still draw. Every early return here needs its own PopID to keep the id stack
    // balanced.
    try {
        value = f.get(c);
    } catch (const std::exception& e) {
        ImGui::TextDisabled("%s: %s", f.name.c_str(), e.what());
        ImGui::PopID();
        return;
    }
    if (!HoldsKind(f.kind, value)) {
        // A table whose getter does not return its declared kind: show it, never crash.
        ImGui::TextDisabled("%s: (value of another kind than %s)", f.name.c_str(),
                            FieldKindName(f.kind));
        ImGui::PopID();
        return;
    }
    float labelWidth = ImGui::GetFontSize() * 8.0f;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(f.name.c_str());
    if (!f.tooltip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", f.tooltip.c_str());
    // A fixed column lines the widgets up whatever the length of the name; the width of -1 then
    // stretches each to the right edge.
    ImGui::SameLine(labelWidth);
    ImGui::SetNextItemWidth(-1.0f);
    if (readOnly)
        ImGui::BeginDisabled();
    bool changed = false;
    ImVec2 rmin, rmax;
    // ImGui reports the rectangle of the last item submitted, so this has to run straight after
    // the widget.
    auto remember = [&] {
        rmin = ImGui::GetItemRectMin();
        rmax = ImGui::GetItemRectMax();
    };
    switch (f.kind) {
        case FieldKind::Int: {
            int v = std::get<int>(value);
            changed = ImGui::InputInt("##v", &v);
            remember();
            value = v;
            break;
        }
        case FieldKind::Float: {
            float v = std::get<float>(value);
            // Zero steps leave out the plus and minus buttons.
            changed = ImGui::InputFloat("##v", &v, 0.0f, 0.0f, "%.3f");
            remember();
            value = v;
            break;
        }
        case FieldKind::Bool: {
            bool v = std::get<bool>(value);
            changed = ImGui::Checkbox("##v", &v);
            remember();
            value = v;
            break;
        }
        case FieldKind::String: {
            std::string v = std::get<std::string>(value);
            changed = ImGui::InputText("##v", &v);
            remember();
            value = std::move(v);
            break;
        }
        case FieldKind::Enum: {
            int v = std::get<int>(value);
            // Without names there is nothing to list, so the number is edited directly.
            if (f.enumNames.empty()) {
                changed = ImGui::InputInt("##v", &v);
                remember();
            } else {
                // A value outside the names is shown as its number: with three names, 5 appears as
                // "5" and no entry is marked.
                bool known = v >= 0 && v < static_cast<int>(f.enumNames.size());
                std::string shown =
                    known ? f.enumNames[static_cast<std::size_t>(v)] : std::to_string(v);
                bool open = ImGui::BeginCombo("##v", shown.c_str());
                // Taken before the list entries are drawn, as each of them would become the last
                // item.
                remember();
                if (open) {
                    for (int i = 0; i < static_cast<int>(f.enumNames.size()); ++i) {
                        if (ImGui::Selectable(f.enumNames[static_cast<std::size_t>(i)].c_str(),
                                              i == v)) {
                            // Compared before v is overwritten, so picking the current entry again
                            // does not call the setter.
                            changed = i != v;
                            v = i;
                        }
                    }
                    ImGui::EndCombo();
                }
            }
            value = v;
            break;
        }
        case FieldKind::Vec2: {
            Vec2 v = std::get<Vec2>(value);
            float a[2] = {v.x, v.y};
            changed = ImGui::InputFloat2("##v", a, "%.3f");
            remember();
            value = Vec2(a[0], a[1]);
            break;
        }
        case FieldKind::Vec3: {
            Vec3 v = std::get<Vec3>(value);
            float a[3] = {v.x, v.y, v.z};
            changed = ImGui::InputFloat3("##v", a, "%.3f");
            remember();
            value = Vec3(a[0], a[1], a[2]);
            break;
        }
        case FieldKind::Color:
            // DrawColor submits more items after its swatch, so it leaves the swatch's rectangle
            // in members instead of relying on remember.
            changed = DrawColor(f, value, readOnly);
            rmin = rectMin_;
            rmax = rectMax_;
            break;
        case FieldKind::ObjectRef:
            changed = DrawObjectRef(c, f, value, readOnly);
            rmin = rectMin_;
            rmax = rectMax_;
            break;
        case FieldKind::StringList: {
            // The list is edited as one text: "a" and "b" become "a\nb" and are split again below.
            // The reference into value is not used after value is reassigned.
            const auto& lines = std::get<std::vector<std::string>>(value);
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    joined += '\n';
                joined += lines[i];
            }
            changed = ImGui::InputTextMultiline("##v", &joined,
                                                ImVec2(-1.0f, ImGui::GetTextLineHeight() * 4.0f));
            remember();
            value = SplitLines(joined);
            break;
        }
    }
    if (readOnly)
        ImGui::EndDisabled();
    // By field name (the first component with it) and by Type.field.
    rects_.emplace(f.name, std::make_pair(rmin, rmax));
    // Unlike emplace above, this overwrites, so with two components of one type the later one
    // holds the "Type.field" entry.
    rects_[type.name + "." + f.name] = {rmin, rmax};
    // Runs after EndDisabled, so whatever the setter or its listeners do happens outside the
    // disabled block.
    if (changed && !readOnly)
        Apply(c, f, value);
    ImGui::PopID();
}

// The picker works on the local rgba array, and value is replaced only when it reports a change.
// The hex text comes from the value read at the start of the frame, so it follows an edit one
// frame later.
bool PropertyInspector::DrawColor(const FieldInfo& /*f*/, FieldValue& value, bool readOnly) {
    Color col = std::get<Color>(value);
    float rgba[4] = {col.r, col.g, col.b, col.a};
    float h = ImGui::GetFrameHeight();
    bool clicked = ImGui::ColorButton("##swatch", ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]),
                                      ImGuiColorEditFlags_AlphaPreviewHalf, ImVec2(h * 2.5f, h));
    rectMin_ = ImGui::GetItemRectMin();
    rectMax_ = ImGui::GetItemRectMax();
    if (clicked && !readOnly)
        ImGui::OpenPopup(COLOR_POPUP);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(col.ToHex().c_str());
    bool changed = false;
    // BeginPopup returns true only while the popup is open, and EndPopup may be called only in
    // that case.
    if (ImGui::BeginPopup(COLOR_POPUP)) {
        colorPickerSeen_ = true;
        changed = ImGui::ColorPicker4(
            "##picker", rgba, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf);
        ImGui::EndPopup();
    }
    if (changed)
        value = Color(rgba[0], rgba[1], rgba[2], rgba[3]);
    return changed;
}

std::vector<GameObject*> PropertyInspector::Candidates(const Component& c,
                                                       const FieldInfo& f) const {
    std::vector<GameObject*> all;
    if (objectCandidates) {
        all = objectCandidates(c, f);
    } else {
        for (GameObject* go : c.gameObject().application().AllObjects()) {
            if (go != nullptr && !go->IsDestroyRequested())
                all.push_back(go);
        }
    }
    // For a field with resolveOn, objects on which it finds no target are dropped, so an offered
    // object can be resolved when picked.
    if (f.resolveOn) {
        std::erase_if(all, [&](GameObject* go) { return go == nullptr || !f.resolveOn(*go); });
    }
    return all;
}

bool PropertyInspector::DrawObjectRef(Component& c, const FieldInfo& f, FieldValue& value,
                                      bool readOnly) {
    Object* current = std::get<Object*>(value);
    std::string none = ui::EngineText(noneLabel, "Engine.Inspector.None", "None");
    std::string shown = Describe(current, none);
    // ImGui hides the part from "##" on; it also gives the button a usable id when the name is
    // empty.
    bool clicked = ImGui::Button((shown + "##ref").c_str(), ImVec2(-1.0f, 0.0f));
    rectMin_ = ImGui::GetItemRectMin();
    rectMax_ = ImGui::GetItemRectMax();
    if (clicked && !readOnly) {
        // Clearing on opening keeps the last field's search from narrowing this one.
        pickerSearch_.clear();
        ImGui::OpenPopup(OBJECT_POPUP);
    }
    bool changed = false;
    if (ImGui::BeginPopup(OBJECT_POPUP)) {
        objectPickerSeen_ = true;
        // Focus goes to the search box only in the popup's first frame; asking every frame would
        // pull it back from the list.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        std::string hint = ui::EngineText(searchHint, "Engine.Inspector.Search", "Search");
        bool enter = ImGui::InputTextWithHint("##search", hint.c_str(), &pickerSearch_,
                                              ImGuiInputTextFlags_EnterReturnsTrue);
        std::vector<GameObject*> matches;
        for (GameObject* go : Candidates(c, f)) {
            if (ContainsIgnoringCase(go->name(), pickerSearch_))
                matches.push_back(go);
        }
        // Enter with nothing to pick keeps the search box focused for more typing.
        if (enter && matches.empty())
            ImGui::SetKeyboardFocusHere(-1);
        // Turns the chosen object into what the field stores, which may be one of its components.
        // Picking the current target closes the popup without reporting a change.
        auto pick = [&](GameObject* go) {
            Object* target = go;
            if (go != nullptr && f.resolveOn)
                target = f.resolveOn(*go);
            value = target;
            changed = target != current;
            ImGui::CloseCurrentPopup();
        };
        // One row is added for the none entry and the height stops at ten rows: 3 matches give 4
        // rows, 40 give 10 and a scrolling list.
        float rows = static_cast<float>(std::min<std::size_t>(matches.size() + 1, 10));
        ImGui::BeginChild("##list", ImVec2(ImGui::GetFontSize() * 16.0f,
                                           rows * ImGui::GetTextLineHeightWithSpacing() +
                                               ImGui::GetStyle().WindowPadding.y));
        if (ImGui::Selectable(none.c_str(), current == nullptr))
            pick(nullptr);
        for (GameObject* go : matches) {
            // Objects may share a name, so the instance id keeps their rows apart.
            ImGui::PushID(static_cast<int>(go->GetInstanceID() & 0x7fffffff));
            // The field may hold a component, so each row is resolved before comparing; otherwise
            // the current one would not be highlighted.
            Object* target = f.resolveOn ? f.resolveOn(*go) : go;
            if (ImGui::Selectable(go->name().c_str(), target == current))
                pick(go);
            ImGui::PopID();
        }
        ImGui::EndChild();
        // Enter takes the first match, so typing part of a name and pressing Enter is enough.
        if (enter && !matches.empty())
            pick(matches.front());
        ImGui::EndPopup();
    }
    return changed;
}

void PropertyInspector::Apply(Component& c, const FieldInfo& f, const FieldValue& value) {
    try {
        f.set(c, value);
        lastError_.clear();
    } catch (const std::exception& e) {
        std::string message = f.name + ": " + e.what();
        // A refused value typed into a field is offered again every frame it stays there.
        if (message != lastError_)
            Log::Warning("INSPECTOR: " + message);
        lastError_ = std::move(message);
        return;
    }
    // Reached only when the setter accepted the value; a refusal returns above and raises nothing.
    onValueChanged.Invoke(c, f);
}

}  // namespace hf
