// The two building steps of a world load: objects of every floor, then the path-finding grids.
#include <chrono>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsGridCollision.h"

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"
#include "game/world/FloorData.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::world {

namespace {

using Clock = std::chrono::steady_clock;

// Returns a reference, so a world scene that lacks the object fails here, with its name in the
// error, and not later as a null pointer.
GameObject& RequireObject(Application& app, const char* name) {
    GameObject* go = app.Find(name);
    if (!go)
        throw std::runtime_error(std::string("Scene object '") + name + "' not found");
    return *go;
}

// Names the child as parent/child in the error, for example 'Root/Portals', since "Props" or
// "Tiles" alone would not say which object lacks it.
GameObject& RequireChild(GameObject& parent, const char* name) {
    GameObject* go = parent.FindChild(name);
    if (!go) {
        throw std::runtime_error("Scene object '" + parent.name() + "/" + name + "' not found");
    }
    return *go;
}

// The component a tag needs, or a load error naming the object.
template <typename T>
T& Need(T* c, const mapdata::Entity& e, const char* what) {
    if (!c) {
        throw std::runtime_error("Object '" + e.objectName.value_or("") + "' (id " +
                                 std::to_string(e.id) + ") has no " + what +
                                 " component for its settings");
    }
    return *c;
}

}  // namespace

// Goes in two steps: the catalogue turns the map's object name into a template name, then the
// library makes the object. An empty template name and a name the library lacks end in the same
// error, which quotes the map's name. The object has no parent yet; BuildEntity gives it one.
GameObject& WorldLoader::TryInstantiate(const std::string& objectName) {
    const std::string& name = propsList.GetProp(objectName);
    TemplateLibrary& lib = Library();
    if (name.empty() || !lib.Contains(name))
        throw std::runtime_error("Prop with name '" + objectName + "' not found!");
    GameObject& obj = lib.Instantiate(name);
    // Listed at once, so that if a later step of BuildEntity throws, CleanupObjects still finds
    // the half-built object.
    spawnedObjects.emplace_back(&obj);
    return obj;
}

// Goes backwards because a floor is listed before the objects built for it: those under it are
// destroyed first, the floor after them. LoadWorld empties the list after a successful load, so a
// later call from OnDestroy leaves a finished world alone.
void WorldLoader::CleanupObjects() {
    for (auto it = spawnedObjects.rbegin(); it != spawnedObjects.rend(); ++it)
        Destroy(it->Get());
    spawnedObjects.clear();
}

// Makes one object from its map record: instantiate, apply settings, enter it in the build lists,
// choose a parent, place it. Any throw here ends the whole load, as LoadWorld catches it and
// removes what was built.
void WorldLoader::BuildEntity(const mapdata::Entity& e, const mapdata::Floor& f,
                              GameObject& floorObj, GameObject& portals, GameObject& interactive) {
    GameObject& obj = TryInstantiate(e.objectName.value_or(""));

    for (auto* i : obj.GetComponentsInChildren<interaction::InteractiveObjectBase>(true))
        i->SetInteractable(e.canInteract);

    // A missing record or one of kind Base asks nothing of the object. Any other kind must be
    // taken by at least one component, or the map's settings would be lost without notice.
    if (const mapdata::ObjectData* data = e.objectData.get();
        data && data->GetKind() != mapdata::ObjectData::Kind::Base) {
        // Every component of the object that reads this kind of record takes it.
        bool taken = false;
        // The call stands left of the || on purpose: with taken first, the loop would stop calling
        // receivers after the first that accepts, and a second one reading the same kind would
        // miss its data.
        for (auto* r : obj.GetComponentsInChildren<interaction::IMapDataReceiver>(true))
            taken = r->ApplyMapData(*data) || taken;
        if (!taken) {
            throw std::runtime_error("Object '" + e.objectName.value_or("") + "' (id " +
                                     std::to_string(e.id) + ") has no component for its " +
                                     std::string(mapdata::ObjectData::KindName(data->GetKind())) +
                                     " settings");
        }
    }

    // Looks at the object itself and not its children, so one record's id goes to one executable.
    if (auto* ex = obj.GetComponent<interaction::ExecutableBase>()) {
        ex->SetID(e.id);
        allProps.emplace_back(ex);
    }
    for (LightRenderer* l : obj.GetComponentsInChildren<LightRenderer>(true))
        allLights.emplace_back(l);
    // Also decides the parent below: an object with at least one Portal counts as stairs whatever
    // its tag.
    const std::vector<Portal*> stairs = obj.GetComponentsInChildren<Portal>(true);
    for (Portal* p : stairs) {
        p->currentFloor = f.index;
        portalData.emplace_back(p);
    }

    const Vec3 scale{e.scale.x, e.scale.y, e.scale.z};
    const bool decal = obj.CompareTag("Decal");
    GameObject* parent = nullptr;
    // The order of the cases matters, as an object can fit several. Portals win over tags, and
    // tags win over interactive components: a "Tile" that is also interactive goes under Tiles and
    // gets no floorIndex. Stairs and interactive objects go under Root, the others under their own
    // floor.
    if (!stairs.empty()) {
        parent = &portals;
    } else if (decal) {
        obj.transform().SetLocalScale(scale);
        parent = &RequireChild(floorObj, "Decals");
    } else if (obj.CompareTag("Overlay")) {
        parent = &RequireChild(floorObj, "Overlays");
    } else if (obj.CompareTag("Tile")) {
        // A tile takes the record's scale as its size and leaves the transform's scale as the
        // template has it. A record with scale 4 by 2 gives a tile of size 4 by 2.
        FloorTile& tile = Need(obj.GetComponent<FloorTile>(), e, "FloorTile");
        tile.SetSize({e.scale.x, e.scale.y});
        tile.SetTileSprite(propsList.GetTileSprite(e.resID.value_or("")));
        parent = &RequireChild(floorObj, "Tiles");
    } else if (obj.GetComponentInChildren<interaction::InteractiveObjectBase>(true)) {
        // The test above also counted inactive components; this search wants an active one,
        // because only the component found here receives the floor index.
        auto* active = obj.GetComponentInChildren<interaction::InteractiveObjectBase>(false);
        if (!active) {
            throw std::runtime_error("Object '" + e.objectName.value_or("") + "' (id " +
                                     std::to_string(e.id) +
                                     ") has only inactive interactive components");
        }
        active->floorIndex = f.index;
        parent = &interactive;
    } else {
        parent = &RequireChild(floorObj, "Props");
    }

    // Parent first, then position and rotation, so the record's values are set last and replace
    // those that came with the template.
    obj.transform().SetParent(&parent->transform(), false);
    obj.transform().SetPosition({e.position.x, e.position.y, e.position.z});
    obj.transform().SetLocalRotation(e.angle);
    if (decal)
        obj.transform().SetLocalScale(scale);
}

// Spreads the building over many frames. The world is held by value, so the coroutine keeps the
// map alive across each wait even if the session lets go of it.
Task<void> WorldLoader::CreateObjects(std::shared_ptr<const mapdata::World> world) {
    Application& app = gameObject().application();
    GameObject& root = RequireObject(app, "Root");
    GameObject& floorsRoot = RequireObject(app, "Floors");
    GameObject& portals = RequireChild(root, "Portals");
    GameObject& interactive = RequireChild(root, "Interactive Objects");
    // The plain references cannot tell when their objects are destroyed during a wait. These
    // handles can, and are checked before the references are used again.
    const Ref<GameObject> rootRef(root), floorsRef(floorsRoot), portalsRef(portals),
        interactiveRef(interactive);

    const int floorCount = static_cast<int>(world->worldData.size());
    auto sliceStart = Clock::now();
    // Records the longest stretch of work done without a break. The clock restarts after each
    // wait, so the frames in between do not count.
    auto finishSlice = [&] {
        const double spent = std::chrono::duration<double>(Clock::now() - sliceStart).count();
        if (spent > longestSlice_)
            longestSlice_ = spent;
    };
    for (const mapdata::Floor& f : world->worldData) {
        if (!floorsRef || !portalsRef || !interactiveRef)
            throw std::runtime_error("The world scene was removed while loading");
        TemplateLibrary& lib = Library();
        if (!lib.Contains(floorTemplate))
            throw std::runtime_error("Floor template '" + floorTemplate + "' not found");
        GameObject& floorObj = lib.Instantiate(floorTemplate, &floorsRoot.transform());
        // Listed before the FloorData check, so a floor whose template lacks that component is
        // still cleaned up.
        spawnedObjects.emplace_back(&floorObj);
        auto* fd = floorObj.GetComponent<FloorData>();
        if (!fd)
            throw std::runtime_error("Floor template '" + floorTemplate + "' has no FloorData");
        // The fields are filled before Initialize runs, so that it sees this floor's values and
        // not the template's.
        fd->floorIndex = f.index;
        fd->size = {f.width, f.height};
        fd->hiddenFloor = f.hiddenFloor;
        fd->ambientName = f.ambientName.value_or("");
        fd->Initialize();
        floorObj.transform().SetPosition({f.position.x, f.position.y, 0});
        floorTransforms.emplace_back(fd);
        const Ref<GameObject> floorRef(floorObj);

        for (const mapdata::Entity& e : f.props) {
            if (!floorRef)
                throw std::runtime_error("A floor was destroyed while loading");
            BuildEntity(e, f, floorObj, portals, interactive);
            const double spent = std::chrono::duration<double>(Clock::now() - sliceStart).count();
            // Tested after each object, so a frame builds at least one and can overrun by the
            // last. With a budget of 8 ms and objects of 3 ms, the third ends at 9 ms and the loop
            // yields there.
            if (spent >= frameBudgetSeconds) {
                finishSlice();
                co_await NextFrame{};
                sliceStart = Clock::now();
            }
        }
        // A floor ends its frame even with budget left, so listeners get its progress on a new
        // frame.
        finishSlice();
        co_await NextFrame{};
        sliceStart = Clock::now();
        // Sends the same number after each floor: one floor's share, not a running total.
        onLoadWorldProgress.Invoke(FloorProgress(floorCount));
    }

    // Waits until the last floor is built, so an entity's Initialize can rely on objects of other
    // floors. Inactive entities are included.
    for (PropsEntity* pe : app.FindObjectsOfType<PropsEntity>(true))
        pe->Initialize();
    co_return;
}

// Runs after CreateObjects because the scan tests the colliders of the built objects. The system
// used is the one set on the loader, else the active one, else one the loader makes and owns.
Task<void> WorldLoader::ProcessPathfinding(std::shared_ptr<const mapdata::World> currentWorld) {
    PathfindingSystem* ps = pathfinding ? pathfinding : PathfindingSystem::Active();
    if (!ps) {
        ownPathfinding_ = std::make_unique<PathfindingSystem>();
        ps = ownPathfinding_.get();
    }
    // A tester already set is kept. One made here belongs to the loader while the system gets a
    // bare pointer, so it must outlive the system's use of it.
    if (!ps->CollisionTester()) {
        gridCollision_ =
            std::make_unique<PhysicsGridCollision>(Physics2D::Of(gameObject().application()));
        ps->SetCollisionTester(gridCollision_.get());
    }
    // Grid i belongs to the i-th floor of this world.
    ps->ClearGraphs();
    // A floor is never skipped here, even an empty one, or the grid numbers would shift against
    // the floors.
    for (const mapdata::Floor& f : currentWorld->worldData) {
        GridGraph& g = ps->AddGridGraph();
        g.name = GridName(f.index);
        g.rotation = GridGraph::ROTATION_2D;
        g.center = {f.position.x, f.position.y, 0};
        g.collision.collisionCheck = true;
        g.collision.use2D = true;
        g.collision.diameter = 0.3f;
        g.collision.mask = pathfindingMask;
        g.collision.heightCheck = false;
        g.cutCorners = false;
        g.SetDimensions(GridNodes(f.width), GridNodes(f.height), 0.4f);
    }
    // One scan for all grids, after the last has its position, mask and dimensions.
    ps->Scan();
    co_return;
}

}  // namespace hf::world
