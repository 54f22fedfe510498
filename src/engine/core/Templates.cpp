/*
 * Turns JSON text into trees of plain template nodes, builds live objects from those trees, and
 * writes live objects back as JSON. Loading checks member names, component types, field names and
 * value kinds, so building can pass stored values straight to the field setters. Nested template
 * names and reference paths are looked up at instantiation, so templates can be loaded in any
 * order. Instantiation makes the whole tree, then resolves the references collected on the way,
 * with a BuildState shared by both steps. If either step throws, the partial tree is deactivated
 * and destroyed before the error goes on.
 */
#include "engine/core/Templates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

namespace hf {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Parses the JSON of one template; every error names the source and the member path.
class Parser {
public:
    explicit Parser(std::string source) : source_(std::move(source)) {}

    // Does not return, which is why ColorOf and EnumOf may end in a call to it without a return
    // value. With source "a.json" and where "children[0].layer" the message starts "a.json:
    // children[0].layer: "; an empty where drops the middle part.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw TemplateError(source_ + ": " + (where.empty() ? "" : where + ": ") + what);
    }

    // Reads one object and recurses into its children, extending the path as it goes, as in
    // "children[0].components[1].fields.speed". Members may come in any order, and an unknown one
    // is an error, so a misspelt member does not pass silently.
    TemplateNode Node(const Json& j, const std::string& where, bool isRoot) {
        if (!j.is_object())
            Fail(where, "an object must be a JSON object");
        TemplateNode n;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            std::string at = where;
            if (!at.empty())
                at += '.';
            at += key;
            // The value is only checked here because LoadText has already taken the template's
            // name from it. On a child this member falls through to the unknown-member error, as
            // "instance" does on the root.
            if (key == "template" && isRoot) {
                if (!v.is_string())
                    Fail(at, "must be a string");
            } else if (key == "instance" && !isRoot) {
                // An empty name is refused because Build takes an empty templateName to mean a
                // plain object.
                if (!v.is_string() || v.get<std::string>().empty())
                    Fail(at, "must name a template");
                n.templateName = v.get<std::string>();
            } else if (key == "name") {
                if (!v.is_string())
                    Fail(at, "must be a string");
                // The flag is stored beside the value because a default cannot be told from a
                // given value later: on a nested instance, Build overrides the other template's
                // root only where the flag is set.
                n.name = v.get<std::string>();
                n.hasName = true;
            } else if (key == "tag") {
                if (!v.is_string())
                    Fail(at, "must be a string");
                n.tag = v.get<std::string>();
                n.hasTag = true;
            } else if (key == "layer") {
                // The type test must come first: get<int>() on a string would throw the JSON
                // library's own exception, which has no member path and which LoadDirectory does
                // not catch. A decimal such as 3.0 is not an integer here and is refused.
                if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 31)
                    Fail(at, "must be an integer from 0 to 31");
                n.layer = v.get<int>();
                n.hasLayer = true;
            } else if (key == "active") {
                if (!v.is_boolean())
                    Fail(at, "must be true or false");
                n.active = v.get<bool>();
                n.hasActive = true;
            } else if (key == "transform") {
                TransformOf(v, at, n);
            } else if (key == "components") {
                if (!v.is_array())
                    Fail(at, "must be an array");
                for (std::size_t i = 0; i < v.size(); ++i)
                    n.components.push_back(ComponentOf(v[i], at + "[" + std::to_string(i) + "]"));
            } else if (key == "children") {
                if (!v.is_array())
                    Fail(at, "must be an array");
                for (std::size_t i = 0; i < v.size(); ++i)
                    n.children.push_back(Node(v[i], at + "[" + std::to_string(i) + "]", false));
            } else {
                Fail(at, "unknown member '" + key + "'");
            }
        }
        return n;
    }

private:
    void TransformOf(const Json& j, const std::string& where, TemplateNode& n) {
        if (!j.is_object())
            Fail(where, "must be an object");
        // One flag covers position, rotation and scale together, and even an empty object sets it.
        // On a nested instance, giving just a position therefore also applies rotation 0 and scale
        // 1 from the node's defaults.
        n.hasTransform = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string at = where + "." + it.key();
            if (it.key() == "position")
                n.position = Vec3Of(it.value(), at);
            else if (it.key() == "rotation")
                n.rotation = FloatOf(it.value(), at);
            else if (it.key() == "scale")
                n.scale = Vec3Of(it.value(), at, 1.0f);
            else
                Fail(at, "unknown member '" + it.key() + "'");
        }
    }

    TemplateComponent ComponentOf(const Json& j, const std::string& where) {
        if (!j.is_object())
            Fail(where, "a component must be a JSON object");
        // The type is looked up before the member loop because "fields" may stand before "type" in
        // the file, and its entries can be checked only against a known type.
        auto t = j.find("type");
        if (t == j.end() || !t->is_string())
            Fail(where, "a component needs a \"type\" name");
        TemplateComponent c;
        c.type = TypeRegistry::Instance().Find(t->get<std::string>());
        if (!c.type)
            Fail(where, "unknown component type '" + t->get<std::string>() + "'");
        if (!c.type->create)
            Fail(where, "component type '" + c.type->name + "' cannot be created from data");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string at = where + "." + it.key();
            if (it.key() == "type")
                continue;
            if (it.key() == "enabled") {
                if (!it.value().is_boolean())
                    Fail(at, "must be true or false");
                c.enabled = it.value().get<bool>();
            } else if (it.key() == "fields") {
                if (!it.value().is_object())
                    Fail(at, "must be an object");
                for (auto f = it.value().begin(); f != it.value().end(); ++f) {
                    // The pointer found here is stored in the template and used again by each
                    // Instantiate, so the registry's field table must stay in place as long as the
                    // template does.
                    const FieldInfo* info = c.type->FindField(f.key());
                    if (!info) {
                        Fail(at,
                             "unknown field '" + f.key() + "' of component '" + c.type->name + "'");
                    }
                    c.fields.push_back(FieldOf(*info, f.value(), at + "." + f.key()));
                }
            } else {
                Fail(at, "unknown member '" + it.key() + "'");
            }
        }
        return c;
    }

    // The field's kind decides both which JSON is accepted and which alternative of the FieldValue
    // variant is stored. FieldToJson reads the same alternative back for each kind, so a new kind
    // needs a matching case in both switches.
    TemplateField FieldOf(const FieldInfo& info, const Json& v, const std::string& at) {
        TemplateField f;
        f.field = &info;
        switch (info.kind) {
            case FieldKind::Int:
                if (!v.is_number_integer())
                    Fail(at, "must be an integer");
                f.value = v.get<int>();
                break;
            case FieldKind::Float:
                f.value = FloatOf(v, at);
                break;
            case FieldKind::Bool:
                if (!v.is_boolean())
                    Fail(at, "must be true or false");
                f.value = v.get<bool>();
                break;
            case FieldKind::String:
                if (!v.is_string())
                    Fail(at, "must be a string");
                f.value = v.get<std::string>();
                break;
            case FieldKind::Enum:
                f.value = EnumOf(info, v, at);
                break;
            case FieldKind::Vec2: {
                // Reuses the three-part reader in its two-part mode, where z is refused as input
                // and keeps its fill value, then drops it.
                Vec3 p = Vec3Of(v, at, 0.0f, true);
                f.value = Vec2{p.x, p.y};
                break;
            }
            case FieldKind::Vec3:
                f.value = Vec3Of(v, at);
                break;
            case FieldKind::Color:
                f.value = ColorOf(v, at);
                break;
            case FieldKind::ObjectRef:
                // The cast selects the Object* alternative of the variant. The value stays null
                // even when a path is given, since the path goes into refPath and Build looks
                // there.
                f.value = static_cast<Object*>(nullptr);
                // Null and "" differ: null leaves refPath without a value, so the field is set to
                // null, while "" stores an empty path, which Instantiate resolves to the instance
                // root.
                if (v.is_null())
                    break;
                if (!v.is_string())
                    Fail(at, "must be a path string (\"\" for the root) or null");
                f.refPath = v.get<std::string>();
                break;
            case FieldKind::StringList: {
                if (!v.is_array())
                    Fail(at, "must be an array of strings");
                std::vector<std::string> list;
                for (const auto& e : v) {
                    if (!e.is_string())
                        Fail(at, "must be an array of strings");
                    list.push_back(e.get<std::string>());
                }
                f.value = std::move(list);
                break;
            }
        }
        return f;
    }

    // Takes whole numbers as well as decimals, so 2 is read as 2.0f.
    float FloatOf(const Json& v, const std::string& at) {
        if (!v.is_number())
            Fail(at, "must be a number");
        double d = v.get<double>();
        if (!std::isfinite(d))
            Fail(at, "must be a finite number");
        return static_cast<float>(d);
    }

    // Reads an array of two or three numbers, or an object with any subset of the names; parts not
    // given keep fill. For a scale, where fill is 1, [2, 2] gives (2, 2, 1), while the same array
    // as a position gives (2, 2, 0). With two set, a third number is an error.
    Vec3 Vec3Of(const Json& v, const std::string& at, float fill = 0.0f, bool two = false) {
        float c[3] = {fill, fill, fill};
        if (v.is_array()) {
            if (v.size() < 2 || v.size() > (two ? 2u : 3u))
                Fail(at, two ? "must be [x, y]" : "must be [x, y] or [x, y, z]");
            for (std::size_t i = 0; i < v.size(); ++i)
                c[i] = FloatOf(v[i], at);
        } else if (v.is_object()) {
            const char* names[3] = {"x", "y", "z"};
            for (auto it = v.begin(); it != v.end(); ++it) {
                int idx = -1;
                // In two-part mode the search stops before "z", so idx stays -1 and "z" is
                // reported as an unknown member.
                for (int i = 0; i < (two ? 2 : 3); ++i) {
                    if (it.key() == names[i])
                        idx = i;
                }
                if (idx < 0)
                    Fail(at, "unknown member '" + it.key() + "'");
                c[idx] = FloatOf(it.value(), at + "." + it.key());
            }
        } else {
            Fail(at, two ? "must be [x, y]" : "must be [x, y, z]");
        }
        return {c[0], c[1], c[2]};
    }

    Color ColorOf(const Json& v, const std::string& at) {
        Color col;
        if (v.is_string()) {
            if (!Color::TryParseHex(v.get<std::string>(), col))
                Fail(at, "must be \"#RRGGBB\" or \"#RRGGBBAA\"");
            return col;
        }
        if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
            // Alpha starts at 1, so [1, 0, 0] becomes (1, 0, 0, 1). Channels are not limited to
            // the range 0 to 1.
            float c[4] = {1, 1, 1, 1};
            for (std::size_t i = 0; i < v.size(); ++i)
                c[i] = FloatOf(v[i], at);
            return {c[0], c[1], c[2], c[3]};
        }
        if (v.is_object()) {
            // Channels left out keep the values of a default-constructed Color.
            for (auto it = v.begin(); it != v.end(); ++it) {
                float f = FloatOf(it.value(), at + "." + it.key());
                if (it.key() == "r")
                    col.r = f;
                else if (it.key() == "g")
                    col.g = f;
                else if (it.key() == "b")
                    col.b = f;
                else if (it.key() == "a")
                    col.a = f;
                else
                    Fail(at, "unknown member '" + it.key() + "'");
            }
            return col;
        }
        Fail(at, "must be \"#RRGGBBAA\", [r, g, b, a] or {\"r\":..}");
    }

    // A name gives its index in enumNames, so that list must be in the order of the numeric
    // values: with names {"Low", "High"}, "high" gives 1. An integer is checked against the list,
    // or taken as it is when the field has no names.
    int EnumOf(const FieldInfo& info, const Json& v, const std::string& at) {
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            for (std::size_t i = 0; i < info.enumNames.size(); ++i) {
                if (EqualsIgnoreCase(info.enumNames[i], s))
                    return static_cast<int>(i);
            }
            Fail(at, "unknown value '" + s + "' of field '" + info.name + "'");
        }
        if (v.is_number_integer()) {
            int i = v.get<int>();
            if (!info.enumNames.empty() && (i < 0 || i >= static_cast<int>(info.enumNames.size())))
                Fail(at, "value " + std::to_string(i) + " is out of range");
            return i;
        }
        Fail(at, "must be a value name or an integer");
    }

    std::string source_;
};

// A float as the shortest decimal that reads back to the same float (0.1f is written 0.1).
Json Num(float f) {
    // A plain float-to-double conversion would expose the float's rounding, as in
    // 0.10000000149011612. Going through the shortest text gives the double nearest to 0.1, which
    // the JSON writer prints as 0.1.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// The reverse of Parser::FieldOf. The root is needed for references alone, whose paths are written
// relative to it.
Json FieldToJson(const FieldInfo& f, const FieldValue& v, const GameObject& root) {
    switch (f.kind) {
        case FieldKind::Int:
            return std::get<int>(v);
        case FieldKind::Float:
            return Num(std::get<float>(v));
        case FieldKind::Bool:
            return std::get<bool>(v);
        case FieldKind::String:
            return std::get<std::string>(v);
        case FieldKind::Enum: {
            int i = std::get<int>(v);
            // A value with no matching name is written as its number, so it is not lost from the
            // output.
            if (i >= 0 && i < static_cast<int>(f.enumNames.size()))
                return f.enumNames[static_cast<std::size_t>(i)];
            return i;
        }
        case FieldKind::Vec2: {
            Vec2 p = std::get<Vec2>(v);
            return Json::array({Num(p.x), Num(p.y)});
        }
        case FieldKind::Vec3: {
            Vec3 p = std::get<Vec3>(v);
            return Json::array({Num(p.x), Num(p.y), Num(p.z)});
        }
        case FieldKind::Color: {
            Color c = std::get<Color>(v);
            return Json::array({Num(c.r), Num(c.g), Num(c.b), Num(c.a)});
        }
        case FieldKind::StringList:
            return std::get<std::vector<std::string>>(v);
        case FieldKind::ObjectRef: {
            Object* o = std::get<Object*>(v);
            // A reference may hold a game object or a component; for a component, the object that
            // owns it is written. Both casts give null for a null reference.
            const GameObject* target = dynamic_cast<const GameObject*>(o);
            if (!target) {
                if (auto* c = dynamic_cast<const Component*>(o))
                    target = &c->gameObject();
            }
            // This test also protects the loop below, which stops only on reaching root: from an
            // object outside the tree it would run past the topmost parent into a null pointer.
            if (!target || !target->transform().IsChildOf(root.transform()))
                return nullptr;
            // Path of names from the root down to target.
            std::vector<std::string> names;
            // Names are gathered from the target upwards and joined in reverse: for Eyes under
            // Body under the root, the list is Eyes, Body and the path is "Body/Eyes". The root's
            // own name is left out, as Instantiate starts its search there.
            for (const Transform* t = &target->transform(); t != &root.transform(); t = t->parent())
                names.push_back(t->gameObject().name());
            std::string path;
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                if (!path.empty())
                    path += '/';
                path += *it;
            }
            return path;
        }
    }
    return nullptr;
}

// Writes one object and recurses into its children, passing the same root down so that reference
// paths at any depth start from the top of the tree. Tag, layer and active are left out when they
// equal the defaults of TemplateNode; change those defaults and these tests together.
Json NodeToJson(const GameObject& go, const GameObject& root) {
    Json j = Json::object();
    j["name"] = go.name();
    if (go.tag() != "Untagged")
        j["tag"] = go.tag();
    if (go.layer() != 0)
        j["layer"] = go.layer();
    if (!go.activeSelf())
        j["active"] = false;
    const Transform& t = go.transform();
    Vec3 p = t.localPosition(), s = t.localScale();
    // The JSON library turns a braced list of pairs that each start with a string into an object,
    // and a list of numbers into an array.
    j["transform"] = {{"position", {Num(p.x), Num(p.y), Num(p.z)}},
                      {"rotation", Num(t.localRotation())},
                      {"scale", {Num(s.x), Num(s.y), Num(s.z)}}};
    Json comps = Json::array();
    for (Component* c : go.GetAllComponents()) {
        const ComponentType* type = TypeRegistry::Instance().TypeOf(*c);
        if (!type)
            continue;
        // The double braces matter: with a single pair this would be an array of two strings, not
        // an object with a "type" member.
        Json cj = {{"type", type->name}};
        if (!c->IsEnabled())
            cj["enabled"] = false;
        Json fields = Json::object();
        for (const FieldInfo& f : type->fields) {
            // Fields without a getter cannot be read from a live component and are left out.
            if (f.get)
                fields[f.name] = FieldToJson(f, f.get(*c), root);
        }
        cj["fields"] = std::move(fields);
        comps.push_back(std::move(cj));
    }
    if (!comps.empty())
        j["components"] = std::move(comps);
    Json kids = Json::array();
    for (const Transform* child : t.children())
        kids.push_back(NodeToJson(child->gameObject(), root));
    if (!kids.empty())
        j["children"] = std::move(kids);
    return j;
}

}  // namespace

// References wait until the whole tree exists; each resolves against its own instance root.
struct TemplateLibrary::BuildState {
    // The field points into the template held by the library, so that template must not be
    // replaced while a build is running. The base is the object at which the path starts.
    struct PendingRef {
        Component* component;
        const TemplateField* field;
        GameObject* base;
    };
    std::vector<PendingRef> refs;
    std::vector<const ObjectTemplate*> stack;  // templates being built, for cycle detection
    Ref<GameObject> first;                     // the first object made: the root
};

// Registration is the last step, so text that fails to parse or check leaves the library
// unchanged. Malformed JSON is rethrown as TemplateError, the type LoadDirectory catches.
const ObjectTemplate& TemplateLibrary::LoadText(std::string_view text, std::string sourceName) {
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw TemplateError(sourceName + ": malformed JSON: " + e.what());
    }
    Parser parser(sourceName);
    if (!j.is_object())
        parser.Fail("", "a template file holds one JSON object");
    ObjectTemplate t;
    auto name = j.find("template");
    // An empty name counts as missing and falls back to the file stem, so "assets/Enemy.json"
    // gives "Enemy". A name that is not a string also lands there, but is then rejected by
    // Parser::Node.
    if (name != j.end() && name->is_string() && !name->get<std::string>().empty()) {
        t.name = name->get<std::string>();
    } else {
        t.name = fs::path(sourceName).stem().string();
    }
    // Moved only now because the stem above still needs it; the parser holds its own copy for its
    // messages.
    t.sourceFile = std::move(sourceName);
    t.root = parser.Node(j, "", true);
    // Objects built from an unnamed root carry the template's name instead of the default
    // "GameObject".
    if (!t.root.hasName)
        t.root.name = t.name;
    return RegisterTemplate(std::move(t));
}

const ObjectTemplate& TemplateLibrary::LoadFile(const fs::path& file) {
    auto text = ReadFile(file);
    if (!text)
        throw TemplateError(file.string() + ": cannot read the file");
    std::string_view view = *text;
    // Tolerate a byte-order mark.
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    return LoadText(view, file.string());
}

std::vector<std::string> TemplateLibrary::LoadDirectory(const fs::path& folder) {
    std::vector<std::string> errors;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        errors.push_back(folder.string() + ": no such template folder");
        Log::Error("TEMPLATES: " + errors.back());
        return errors;
    }
    std::vector<fs::path> files;
    // Looks at the folder itself, not at subfolders, and matches the extension with case.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".json")
            files.push_back(e.path());
    }
    // Directory order is unspecified. Sorting makes the result repeatable, which matters when two
    // files define the same name: the later one replaces the earlier.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        // Each file has its own try block, so one bad template does not keep the rest from
        // loading.
        try {
            LoadFile(f);
        } catch (const TemplateError& e) {
            errors.push_back(e.what());
            Log::Error(std::string("TEMPLATES: ") + e.what());
        }
    }
    return errors;
}

const ObjectTemplate& TemplateLibrary::RegisterTemplate(ObjectTemplate tmpl) {
    if (tmpl.name.empty())
        throw TemplateError("a template needs a name");
    for (auto& t : templates_) {
        // Overwriting in place keeps the entry's address and its position in Names(). References
        // handed out earlier stay valid but now show the new template, while pointers to its old
        // nodes or fields do not survive.
        if (EqualsIgnoreCase(t->name, tmpl.name)) {
            *t = std::move(tmpl);
            return *t;
        }
    }
    // Each template has its own allocation, so growing the vector does not move it and returned
    // references hold.
    templates_.push_back(std::make_unique<ObjectTemplate>(std::move(tmpl)));
    return *templates_.back();
}

const ObjectTemplate* TemplateLibrary::Find(std::string_view name) const {
    for (auto& t : templates_) {
        if (EqualsIgnoreCase(t->name, name))
            return t.get();
    }
    return nullptr;
}

std::vector<std::string> TemplateLibrary::Names() const {
    std::vector<std::string> out;
    for (auto& t : templates_)
        out.push_back(t->name);
    return out;
}

// Creates the object for node, then its components, then its children, depth first. A null
// instanceRoot means node is the root of its template. The stack must not be empty, since its last
// entry names the template in error messages; Instantiate pushes the first one.
GameObject& TemplateLibrary::Build(const TemplateNode& node, Transform* parent,
                                   GameObject* instanceRoot, BuildState& state) const {
    GameObject* go = nullptr;
    if (!node.templateName.empty()) {
        const ObjectTemplate* other = Find(node.templateName);
        const ObjectTemplate* current = state.stack.back();
        if (!other) {
            throw TemplateError("template '" + current->name + "': unknown nested template '" +
                                node.templateName + "'");
        }
        // The stack holds just the templates now being built, so using one template for two
        // siblings is allowed, while A containing B containing A is caught at the second A.
        if (std::find(state.stack.begin(), state.stack.end(), other) != state.stack.end()) {
            throw TemplateError("template '" + current->name +
                                "': nested template cycle through '" + other->name + "'");
        }
        state.stack.push_back(other);
        // The null instanceRoot makes the nested root the base for its own references, so the
        // nested template's paths mean the same wherever it is used.
        go = &Build(other->root, parent, nullptr, state);
        state.stack.pop_back();
        if (node.hasName)
            go->SetName(node.name);
        if (node.hasTag)
            go->SetTag(node.tag);
        if (node.hasLayer)
            go->SetLayer(node.layer);
        if (node.hasActive)
            go->SetActive(node.active);
    } else {
        go = &GameObject::Create(node.name, parent);
        // Parents are created before children, and a nested root is reached before anything placed
        // on it, so the first object made is the top of the whole tree.
        if (!state.first)
            state.first = go;
        go->SetTag(node.tag);
        go->SetLayer(node.layer);
        go->SetActive(node.active);
    }
    // A plain object takes its transform even when none was given; a nested instance otherwise
    // keeps the one from the other template's root.
    if (node.hasTransform || node.templateName.empty()) {
        Transform& t = go->transform();
        t.SetLocalPosition(node.position);
        t.SetLocalRotation(node.rotation);
        t.SetLocalScale(node.scale);
    }
    // Components and children added on top of a nested instance belong to the outer template, so
    // their paths start at the outer root. If A places B as "Gun", B's own paths start at Gun, but
    // a field that A adds to Gun starts at A's root.
    GameObject* base = instanceRoot ? instanceRoot : go;
    for (const TemplateComponent& tc : node.components) {
        Component& c = tc.type->AddTo(*go);
        c.SetEnabled(tc.enabled);
        for (const TemplateField& f : tc.fields) {
            if (f.field->kind == FieldKind::ObjectRef) {
                // A path may name an object that is created later, so it is queued; null needs no
                // lookup and is set at once.
                if (f.refPath)
                    state.refs.push_back({&c, &f, base});
                else
                    f.field->set(c, static_cast<Object*>(nullptr));
            } else {
                f.field->set(c, f.value);
            }
        }
    }
    for (const TemplateNode& child : node.children)
        Build(child, &go->transform(), base, state);
    return *go;
}

GameObject& TemplateLibrary::Instantiate(std::string_view name, Transform* parent) const {
    const ObjectTemplate* t = Find(name);
    if (!t)
        throw TemplateError("unknown template '" + std::string(name) + "'");
    Application& app = Application::Require();
    // The scope and the state are declared before the try block so that the catch block can use
    // the state while the scope is still open.
    Application::ConstructionScope scope(app);
    BuildState state;
    state.stack.push_back(t);
    try {
        GameObject& root = Build(t->root, parent, nullptr, state);
        scope.SetRoot(root);
        for (const auto& r : state.refs) {
            const FieldInfo& field = *r.field->field;
            const std::string& path = *r.field->refPath;
            // An empty path or "." means the base itself; any other path is searched from the base
            // downwards.
            Transform* target =
                path.empty() || path == "." ? &r.base->transform() : r.base->transform().Find(path);
            // Built only for an error: this loop is on the instantiation path.
            auto where = [&] {
                std::string w = "template '";
                w += t->name;
                w += "': field '";
                w += field.name;
                w += "' of '";
                w += r.component->gameObject().name();
                w += "': '";
                w += path;
                w += "' ";
                return w;
            };
            if (!target)
                throw TemplateError(where() + "names no object");
            Object* value = &target->gameObject();
            // A field that refers to a component type needs that component on the target, and its
            // absence is an error rather than a null field. Without a refType the game object
            // itself is stored.
            if (field.refType) {
                value = field.resolveOn ? field.resolveOn(target->gameObject()) : nullptr;
                if (!value) {
                    const ComponentType* rt = TypeRegistry::Instance().Find(*field.refType);
                    std::string what = where();
                    what += "has no ";
                    what += rt ? rt->name : std::string(field.refType->Info().name());
                    what += " component";
                    throw TemplateError(what);
                }
            }
            field.set(*r.component, value);
        }
        return root;
    } catch (...) {
        // Nothing of a failed build may wake up: deactivate it before the scope ends.
        if (GameObject* go = state.first.Get()) {
            // The handle is empty if the build failed before any object was made, for example on
            // an unknown nested template at the root.
            go->SetActive(false);
            Destroy(*go);
        }
        throw;
    }
}

GameObject& TemplateLibrary::Instantiate(std::string_view name, Vec3 position, float rotation,
                                         Transform* parent) const {
    GameObject& go = Instantiate(name, parent);
    // The inner call has already closed its construction scope, so code that ran when it closed
    // saw the template's own position and rotation. The scale is left as the template set it.
    go.transform().SetLocalPosition(position);
    go.transform().SetLocalRotation(rotation);
    return go;
}

std::string TemplateLibrary::Serialize(const GameObject& root, std::string_view templateName) {
    Json j = NodeToJson(root, root);
    Json out = Json::object();
    out["template"] = std::string(templateName);
    // Copied member by member so that "template" comes first; the ordered JSON type keeps
    // insertion order.
    for (auto it = j.begin(); it != j.end(); ++it)
        out[it.key()] = it.value();
    return out.dump(2) + "\n";
}

TemplateLibrary& TemplateLibrary::Main() {
    // Created on the first call, so it does not depend on the initialization order of other
    // globals.
    static TemplateLibrary library;
    return library;
}

GameObject& Instantiate(std::string_view templateName, Transform* parent) {
    return TemplateLibrary::Main().Instantiate(templateName, parent);
}

}  // namespace hf
