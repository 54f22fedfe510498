/*
 * Checks the path from a JSON template to live objects: Reflect registers a component type with
 * its fields, TemplateLibrary parses text into nodes that point at those types and fields, and
 * Instantiate builds the tree, sets the fields, resolves references and only then awakens the
 * components. The type registry is shared by the whole process, while each test has a template
 * library of its own. Describe turns a tree into text so that a serialized copy can be compared
 * with its source. LoadFile and Instantiate report bad input as TemplateError, LoadDirectory as a
 * returned list.
 */
#include "engine/core/Templates.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"

#include "TestSupport.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
const fs::path DATA = HF_CORE_TEST_DATA;

// The order matters: RegisterProbe lists the names by position, and files may give the number
// instead, so Off must stay 2.
enum class Mode { Steady, Blink, Off };

// A component with one field of every kind.
struct TestProbe : Component {
    int count = 0;
    float speed = 0;
    bool lit = false;
    std::string label;
    Mode mode = Mode::Steady;
    Vec2 offset;
    Vec3 pivot;
    Color tint;
    std::vector<std::string> tags;
    Ref<GameObject> target;
    Ref<GameObject> self;
    Ref<TestProbe> probe;
    // What Awake saw: fields are set before any hook runs.
    std::string labelAtAwake;
    bool targetAtAwake = false;
    // Copies what is already set, so a test can tell whether fields and references were filled in
    // before the hook rather than just by the end of Instantiate.
    void Awake() override {
        labelAtAwake = label;
        targetAtAwake = static_cast<bool>(target);
    }
};

// Called by the fixture for each test although the registry outlives them, so registering the same
// class again has to be accepted. labelAtAwake and targetAtAwake are left out, which keeps them
// out of files and out of Describe.
void RegisterProbe() {
    Reflect<TestProbe>("TestProbe")
        .Field("count", &TestProbe::count)
        .Field("speed", &TestProbe::speed)
        .Field("lit", &TestProbe::lit)
        .Field("label", &TestProbe::label)
        .Enum("mode", &TestProbe::mode, {"Steady", "Blink", "Off"})
        .Field("offset", &TestProbe::offset)
        .Field("pivot", &TestProbe::pivot)
        .Field("tint", &TestProbe::tint)
        .Field("tags", &TestProbe::tags)
        .Field("target", &TestProbe::target)
        .Field("self", &TestProbe::self)
        .Field("probe", &TestProbe::probe)
        .Register();
}

struct TemplatesTest : test::AppFixture {
    TemplateLibrary lib;
    TemplatesTest() { RegisterProbe(); }
};

// Every reflected value of every probe in the tree, as text, for comparing two trees.
std::vector<std::string> Describe(const GameObject& root) {
    std::vector<std::string> out;
    const ComponentType* type = TypeRegistry::Instance().Find("TestProbe");
    // Passing true includes inactive objects such as Bulb; without it a lost or changed inactive
    // part would go unnoticed.
    for (TestProbe* p : root.GetComponentsInChildren<TestProbe>(true)) {
        std::string line = p->gameObject().name() + (p->IsEnabled() ? "" : " (disabled)");
        const Transform& t = p->transform();
        // Local values keep the line of a child independent of where the whole tree stands.
        // to_string gives floats six decimals, so smaller differences do not show.
        line += " pos=" + std::to_string(t.localPosition().x) + "," +
                std::to_string(t.localPosition().y) + " rot=" + std::to_string(t.localRotation()) +
                " scale=" + std::to_string(t.localScale().x) + " tag=" + p->gameObject().tag() +
                " layer=" + std::to_string(p->gameObject().layer()) +
                " active=" + std::to_string(p->gameObject().activeSelf());
        for (const FieldInfo& f : type->fields) {
            FieldValue v = f.get(*p);
            line += " " + f.name + "=";
            std::visit(
                [&line](const auto& x) {
                    using X = std::decay_t<decltype(x)>;
                    // References are written by name because the two trees hold different objects
                    // and their addresses would never match. The casts tell a GameObject from a
                    // component, and an unset reference fails both and gives null.
                    if constexpr (std::is_same_v<X, Object*>) {
                        auto* go = dynamic_cast<GameObject*>(x);
                        auto* c = dynamic_cast<Component*>(x);
                        line += go  ? go->name()
                                : c ? "component of " + c->gameObject().name()
                                    : "null";
                    } else if constexpr (std::is_same_v<X, std::string>) {
                        line += x;
                    } else if constexpr (std::is_same_v<X, std::vector<std::string>>) {
                        for (const auto& s : x)
                            line += s + ";";
                    } else if constexpr (std::is_same_v<X, Vec2>) {
                        line += std::to_string(x.x) + "," + std::to_string(x.y);
                    } else if constexpr (std::is_same_v<X, Vec3>) {
                        line += std::to_string(x.x) + "," + std::to_string(x.y) + "," +
                                std::to_string(x.z);
                    } else if constexpr (std::is_same_v<X, Color>) {
                        line += x.ToHex();
                    } else {
                        line += std::to_string(x);
                    }
                },
                v);
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(TemplatesTest, ReflectionTableDescribesEveryFieldKind) {
    const ComponentType* t = TypeRegistry::Instance().Find("testprobe");
    ASSERT_NE(t, nullptr) << "type names match ignoring case";
    const std::pair<const char*, FieldKind> expected[] = {
        {"count", FieldKind::Int},       {"speed", FieldKind::Float},
        {"lit", FieldKind::Bool},        {"label", FieldKind::String},
        {"mode", FieldKind::Enum},       {"offset", FieldKind::Vec2},
        {"pivot", FieldKind::Vec3},      {"tint", FieldKind::Color},
        {"tags", FieldKind::StringList}, {"target", FieldKind::ObjectRef},
        {"probe", FieldKind::ObjectRef},
    };
    for (const auto& [name, kind] : expected) {
        SCOPED_TRACE(name);
        const FieldInfo* f = t->FindField(name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, kind);
    }
    EXPECT_EQ(t->FindField("mode")->enumNames,
              (std::vector<std::string>{"Steady", "Blink", "Off"}));
    EXPECT_EQ(t->FindField("target")->refType, nullptr) << "a GameObject reference";
    EXPECT_EQ(t->FindField("probe")->refType, &ComponentTypeInfoOf<TestProbe>());

    GameObject& go = GameObject::Create("P");
    // Adds the component through the type table, so the result is known only as a Component and is
    // read and written through the field accessors.
    Component& c = t->AddTo(go);
    EXPECT_EQ(TypeRegistry::Instance().TypeOf(c), t);
    EXPECT_EQ(c.TypeName(), "TestProbe");
    t->FindField("speed")->set(c, 2.5f);
    EXPECT_EQ(std::get<float>(t->FindField("speed")->get(c)), 2.5f);
    // The literal 2 is an int inside the variant, and set does not convert between kinds.
    EXPECT_THROW(t->FindField("speed")->set(c, 2), std::invalid_argument)
        << "an int is not a float";
    Object* wrong = &GameObject::Create("Q").AddComponent<Component>();
    EXPECT_THROW(t->FindField("probe")->set(c, wrong), std::invalid_argument)
        << "a reference takes only its own component type";
    t->FindField("probe")->set(c, static_cast<Object*>(&c));
    EXPECT_EQ(std::get<Object*>(t->FindField("probe")->get(c)), &c);
}

TEST_F(TemplatesTest, FileValuesReachTheComponentsBeforeAwake) {
    lib.LoadFile(DATA / "templates/Lamp.json");
    GameObject& lamp = lib.Instantiate("LAMP");  // names match ignoring case
    EXPECT_EQ(lamp.name(), "Lamp");
    EXPECT_EQ(lamp.tag(), "Light");
    EXPECT_EQ(lamp.layer(), 4);
    EXPECT_EQ(lamp.transform().localRotation(), 45.0f);
    auto* p = lamp.GetComponent<TestProbe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->speed, 1.5f);
    EXPECT_TRUE(p->lit);
    EXPECT_EQ(p->mode, Mode::Blink);
    EXPECT_EQ(p->offset, (Vec2{0.5f, -0.5f}));
    EXPECT_EQ(p->pivot, (Vec3{1, 2, 3}));
    EXPECT_EQ(p->tint.ToHex(), "#FF800040");
    EXPECT_EQ(p->tags, (std::vector<std::string>{"warm", "small"}));
    GameObject* bulb = lamp.FindChild("Bulb");
    ASSERT_NE(bulb, nullptr);
    EXPECT_EQ(p->target.Get(), bulb);
    EXPECT_EQ(p->self.Get(), &lamp) << "\"\" is the template's root";
    EXPECT_EQ(p->labelAtAwake, "lamp");
    EXPECT_TRUE(p->targetAtAwake) << "references are resolved before Awake";
    // An inactive child is still built, can be found and can be the target of a reference; only
    // its hooks wait.
    EXPECT_FALSE(bulb->activeSelf());
    auto* bp = bulb->GetComponent<TestProbe>();
    EXPECT_FALSE(bp->IsEnabled());
    EXPECT_EQ(bp->labelAtAwake, "") << "an inactive object is not awakened";
    EXPECT_EQ(bp->mode, Mode::Off) << "enum values may be given as numbers";
}

TEST_F(TemplatesTest, NestedTemplateRoundTripsItsFieldValues) {
    lib.LoadFile(DATA / "templates/Lamp.json");
    lib.LoadFile(DATA / "templates/Room.json");
    GameObject& room = lib.Instantiate("Room");
    GameObject* corner = room.FindChild("Corner");
    ASSERT_NE(corner, nullptr) << "the nested instance takes the name given";
    EXPECT_EQ(corner->transform().localPosition(), (Vec3{5, 5, 0}));
    EXPECT_EQ(corner->layer(), 4) << "unset members come from the nested template";
    // Room holds Lamp twice, once renamed to Corner and once under its own name, so both instances
    // have a Bulb and a reference must not pick the wrong one.
    EXPECT_NE(room.FindChild("Lamp"), nullptr);
    auto* rp = room.GetComponent<TestProbe>();
    EXPECT_EQ(rp->target.Get(), room.FindChild("Corner/Bulb"));
    EXPECT_EQ(rp->probe.Get(), corner->GetComponent<TestProbe>())
        << "component references resolve on the path";
    EXPECT_EQ(corner->GetComponent<TestProbe>()->target.Get(), corner->FindChild("Bulb"))
        << "nested references resolve inside their own instance";

    // 0.1f has no exact binary form: widened to double it prints as 0.10000000149011612. The text
    // must be the shortest that reads back as the same float.
    room.GetComponent<TestProbe>()->speed = 0.1f;
    const std::string text = TemplateLibrary::Serialize(room, "RoomCopy");
    EXPECT_NE(text.find("\"speed\": 0.1,"), std::string::npos)
        << "floats are written in their shortest form:\n"
        << text;
    lib.LoadText(text, "RoomCopy.json");
    GameObject& copy = lib.Instantiate("RoomCopy");
    // Describe includes object names, so the root has to keep the name Room although the template
    // is called RoomCopy.
    EXPECT_EQ(Describe(copy), Describe(room));
    // Room, Corner, Lamp and the Bulb of each lamp make five probes; the count rules out a match
    // of two empty lists.
    EXPECT_EQ(Describe(room).size(), 5u);
}

TEST_F(TemplatesTest, RegisteringATypeAgainKeepsLoadedTemplatesUsable) {
    lib.LoadFile(DATA / "templates/Lamp.json");
    RegisterProbe();  // e.g. a second module start-up; the old field tables must stay valid
    // The loaded template still holds pointers to the type and fields of the earlier registration,
    // which Instantiate follows here.
    GameObject& lamp = lib.Instantiate("Lamp");
    EXPECT_EQ(lamp.GetComponent<TestProbe>()->count, 3);
    EXPECT_EQ(lamp.GetComponent<TestProbe>()->target.Get(), lamp.FindChild("Bulb"));
}

// A second class that tries to take a name already registered.
struct OtherProbe : Component {};

TEST_F(TemplatesTest, ASecondClassUnderATakenNameIsRefusedNamingBoth) {
    // Both spellings are tried since type names are compared without regard to case.
    for (const char* name : {"TestProbe", "testprobe"}) {
        try {
            Reflect<OtherProbe>(name).Register();
            ADD_FAILURE() << name << " was accepted for a second class";
        } catch (const std::logic_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("TestProbe"), std::string::npos) << what;
            EXPECT_NE(what.find("OtherProbe"), std::string::npos) << what;
        }
    }
    // The name still resolves to the first class.
    EXPECT_EQ(TypeRegistry::Instance().Find("TestProbe")->info, &ComponentTypeInfoOf<TestProbe>());
}

TEST_F(TemplatesTest, BadFilesAreLoadErrorsNamingTheFile) {
    struct Case {
        const char* file;
        // Part of the message that must appear, specific enough to show that the intended error
        // was hit and not an earlier one.
        const char* mentions;
    };
    const Case cases[] = {
        {"UnknownComponent.json", "unknown component type 'NoSuchComponent'"},
        {"UnknownField.json", "unknown field 'speeed' of component 'TestProbe'"},
        {"WrongKind.json", "components[0].fields.count: must be an integer"},
        {"Malformed.json", "malformed JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = DATA / "bad" / c.file;
        try {
            lib.LoadFile(file);
            ADD_FAILURE() << "no error";
        } catch (const TemplateError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
        }
    }
    EXPECT_TRUE(lib.Names().empty());
}

TEST_F(TemplatesTest, DirectoryLoadSkipsBadFilesAndKeepsTheGoodOnes) {
    LogCapture capture;
    // Errors are returned instead of thrown, so one bad file does not stop the rest, and each is
    // logged as well.
    auto errors = lib.LoadDirectory(DATA / "bad");
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(lib.Names(), (std::vector<std::string>{"Good"}));
    EXPECT_EQ(capture.At(LogLevel::Error).size(), 4u);
    // A folder that does not exist counts as one error in the returned list.
    EXPECT_EQ(lib.LoadDirectory(DATA / "missing").size(), 1u);
}

TEST_F(TemplatesTest, InstantiationErrorsReachTheCallerAndLeaveNothing) {
    EXPECT_THROW(lib.Instantiate("Nope"), TemplateError);

    ObjectTemplate broken;
    broken.name = "Broken";
    broken.root.name = "Root";
    TemplateComponent tc;
    tc.type = TypeRegistry::Instance().Find("TestProbe");
    TemplateField f;
    f.field = tc.type->FindField("target");
    // The tree has no object called Missing, which shows only when the path is followed during
    // Instantiate; RegisterTemplate accepts it.
    f.refPath = "Missing/Child";
    tc.fields.push_back(f);
    broken.root.components.push_back(tc);
    broken.root.children.emplace_back();
    broken.root.children.back().components.push_back({tc.type, true, {}});
    lib.RegisterTemplate(broken);
    try {
        lib.Instantiate("Broken");
        ADD_FAILURE() << "no error";
    } catch (const TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("'Missing/Child' names no object"), std::string::npos)
            << e.what();
    }
    // The half-built objects are only queued for destruction, so a frame has to end before the
    // list is empty.
    app.RunFrame(0.01f);
    EXPECT_TRUE(app.AllObjects().empty()) << "a failed build is destroyed";

    ObjectTemplate loop;
    loop.name = "Loop";
    loop.root.children.emplace_back();
    // Names match ignoring case, so the template contains itself and building it would never end;
    // it has to be refused with an error.
    loop.root.children.back().templateName = "loop";
    lib.RegisterTemplate(loop);
    EXPECT_THROW(lib.Instantiate("Loop"), TemplateError);
}

TEST_F(TemplatesTest, InstantiatedTreeRunsItsHooksInTreeOrderUnderTheParent) {
    struct Order : Component {
        std::vector<std::string>* log = nullptr;
        void Awake() override { log->push_back(gameObject().name()); }
    };
    // A local class cannot use the automatic variables of its function, but it can use a static
    // one. The constructor needs the pointer because Awake already runs inside Instantiate, before
    // the caller could set it.
    static std::vector<std::string>* gLog = nullptr;
    gLog = &log;
    struct Hooked : Order {
        Hooked() { log = gLog; }
    };
    Reflect<Hooked>("Hooked").Register();
    ObjectTemplate t;
    t.name = "Tree";
    t.root.name = "A";
    t.root.components.push_back({TypeRegistry::Instance().Find("Hooked"), true, {}});
    TemplateNode b;
    b.name = "B";
    b.components = t.root.components;
    // Copied before b gets a child, so C stays a leaf; b in turn goes into the root only after C
    // was added, because push_back stores a copy.
    TemplateNode c = b;
    c.name = "C";
    b.children.push_back(c);
    t.root.children.push_back(b);
    lib.RegisterTemplate(t);
    GameObject& parent = GameObject::Create("Parent");
    GameObject& tree = lib.Instantiate("tree", Vec3{3, 4, 0}, 90.0f, &parent.transform());
    // Awake goes from the root down, and Parent is absent as it has no Hooked component.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(tree.transform().parent(), &parent.transform());
    EXPECT_EQ(tree.transform().localPosition(), (Vec3{3, 4, 0}));
}

}  // namespace
}  // namespace hf
