// Object-tree templates: data files (assets/templates/*.json) or code, instantiated by name.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace hf {

class GameObject;
class Transform;

// A load or instantiation error; what() names the file (or template) and the problem.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A parsed field value of a template. ObjectRef values are paths relative to the template's
// root ("" is the root itself, "Body/Eyes" a descendant), or no value for null.
struct TemplateField {
    const FieldInfo* field = nullptr;    // into the registry's table
    FieldValue value;                    // for ObjectRef: unused (see refPath)
    std::optional<std::string> refPath;  // ObjectRef only; empty optional = null reference
};

// One component of a template object.
struct TemplateComponent {
    const ComponentType* type = nullptr;
    bool enabled = true;
    std::vector<TemplateField> fields;  // only the fields the template sets
};

// One object of a template tree. When `templateName` is set, the node is an instance of that
// other template (resolved at instantiation), with this node's name/transform/active applied.
struct TemplateNode {
    std::string name = "GameObject";
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position{};
    float rotation = 0.0f;
    Vec3 scale{1, 1, 1};
    std::string templateName;  // nested template reference ("instance" in files), or ""
    // Which members the file gave; a nested reference applies only those over the other
    // template's root.
    bool hasName = false;
    bool hasTag = false;
    bool hasLayer = false;
    bool hasActive = false;
    bool hasTransform = false;
    std::vector<TemplateComponent> components;
    std::vector<TemplateNode> children;
};

// A named template: a tree of objects.
struct ObjectTemplate {
    std::string name;        // matched ignoring case
    std::string sourceFile;  // the file it came from, "" when registered from code
    TemplateNode root;
};

// Holds the templates of the game and instantiates them. File format: see
// assets/templates/README.md.
class TemplateLibrary {
public:
    // Parses one template file; the template's name is the root's "template" member if present,
    // else the file's stem. Throws TemplateError naming the file for malformed JSON, an unknown
    // component type, an unknown field or a value of the wrong kind.
    const ObjectTemplate& LoadFile(const std::filesystem::path& file);
    // Parses a template from JSON text; sourceName is used in errors.
    const ObjectTemplate& LoadText(std::string_view json, std::string sourceName);
    // Loads every *.json of folder (sorted by name); a bad file is logged as an error, skipped,
    // and its message returned. A missing folder returns one message.
    std::vector<std::string> LoadDirectory(const std::filesystem::path& folder);
    // Adds or replaces a template built in code.
    const ObjectTemplate& RegisterTemplate(ObjectTemplate tmpl);

    // The template called name ignoring case, or null.
    const ObjectTemplate* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // Names of every template, in registration order.
    std::vector<std::string> Names() const;

    // Builds the named template under parent (or as a root of the active scene): all objects
    // and fields first, then Awake/OnEnable in tree order. Throws TemplateError for an unknown
    // name, a nested template cycle or a reference path that names no object.
    GameObject& Instantiate(std::string_view name, Transform* parent = nullptr) const;
    // Same, then places the root at the given local position and rotation.
    GameObject& Instantiate(std::string_view name, Vec3 position, float rotation,
                            Transform* parent = nullptr) const;

    // Writes an existing object tree as template JSON (every reflected field of every
    // reflected component; unreflected components are skipped). References to objects inside
    // the tree become paths; references outside it are written as null.
    static std::string Serialize(const GameObject& root, std::string_view templateName);

    // The library the game uses (templates from assets/templates).
    static TemplateLibrary& Main();

private:
    struct BuildState;
    GameObject& Build(const TemplateNode& node, Transform* parent, GameObject* instanceRoot,
                      BuildState& state) const;

    std::vector<std::unique_ptr<ObjectTemplate>> templates_;
};

// TemplateLibrary::Main().Instantiate(name, parent).
GameObject& Instantiate(std::string_view templateName, Transform* parent = nullptr);

}  // namespace hf
