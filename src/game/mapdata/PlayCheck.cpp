/*
 * Judges whether a map can be played and lists the problems, blocking ones first. Checks on the
 * bare records come first: limits, floor numbers, IDs, links, generator and exit counts. Then each
 * floor becomes a grid of nodes, and a flood from the survivor spawn points, repeated while it
 * finds new keys, tells which generators, exits and keys can be reached. All floods share the same
 * reached marks, so whatever concerns survivors must be read before the enemies' flood overwrites
 * them. Solid shapes and stair directions come from a catalogue read from JSON templates.
 */
#include "game/mapdata/PlayCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Strings.h"

#include "game/mapdata/MapCheck.h"

namespace hf::mapdata {

namespace {

// Node spacing and the walker's radius of the game's path-finding grids; how near a walker must
// come to use an object.
constexpr float STEP = 0.4f;
constexpr float WALKER_RADIUS = 0.15f;
constexpr float REACH = 1.2f;
// Half the side of a staircase's trigger area.
constexpr float STAIRS_HALF = 0.8f;
// How far an object may stand past its floor's edge before it counts as outside.
constexpr float EDGE_TOLERANCE = 0.5f;
constexpr const char* TILE = "floor tile";
constexpr const char* GENERATOR = "generator";
constexpr const char* EXIT = "exit door";

// A cell holds either one of these marks or a door index, so the marks are negative, every value
// from 0 up is a door, and door indices have to fit in 16 bits.
constexpr std::int16_t FREE = -1;
constexpr std::int16_t BLOCKED = -2;
constexpr std::int16_t OUTSIDE = -3;

std::string Lower(std::string_view s) {
    return ToLower(s);
}

// A null name reads "object #7"; the ID is appended in either case so that objects of the same
// name can be told apart.
std::string NameOf(const Entity& e) {
    return e.objectName.value_or("object") + " #" + std::to_string(e.id);
}

// Indexes are shown one higher than stored: index 0 reads "1F" and index -1 reads "0F".
std::string FloorName(int index) {
    return std::to_string(index + 1) + "F";
}

// Takes one solid box per template: the object's own if its layer allows, otherwise that of the
// first child on such a layer that has one. The stair direction is read before either way out, so
// it is kept whether or not a box is found. A JSON value of the wrong type throws from here, and
// Load then drops the whole template.
TemplateShape ShapeOf(const nlohmann::json& t) {
    TemplateShape shape;
    // Stores the first BoxCollider2D that is no trigger and has a size, and tells whether there
    // was one. The collider's own offset is added to the place of the child holding it: a child at
    // (1, 0) with a collider offset of (0.5, 0) gives (1.5, 0).
    auto readBox = [&](const nlohmann::json& components, Vector2 offset, bool door) {
        for (const nlohmann::json& c : components) {
            if (!c.is_object() || c.value("type", "") != "BoxCollider2D" || !c.contains("fields"))
                continue;
            const nlohmann::json& f = c["fields"];
            if (f.value("isTrigger", false))
                continue;
            if (f.contains("size") && f["size"].is_array() && f["size"].size() >= 2) {
                shape.size = {f["size"][0].get<float>(), f["size"][1].get<float>()};
                shape.offset = offset;
                if (f.contains("offset") && f["offset"].is_array() && f["offset"].size() >= 2) {
                    shape.offset.x += f["offset"][0].get<float>();
                    shape.offset.y += f["offset"][1].get<float>();
                }
                shape.door = door;
                return true;
            }
        }
        return false;
    };
    for (const nlohmann::json& c : t.value("components", nlohmann::json::array())) {
        if (c.is_object() && c.value("type", "") == "Portal" && c.contains("fields")) {
            // Only the sign counts: 2 becomes 1, -3 becomes -1, and 0 means the object is not
            // treated as a staircase.
            const int next = c["fields"].value("nextFloorIndex", 0);
            shape.stairs = next > 0 ? 1 : (next < 0 ? -1 : 0);
        }
    }
    // Only the obstacle and door layers (8 and 9) stand on the walkable grid.
    const int layer = t.value("layer", 0);
    if ((layer == 8 || layer == 9) &&
        readBox(t.value("components", nlohmann::json::array()), {}, layer == 9))
        return shape;
    for (const nlohmann::json& child : t.value("children", nlohmann::json::array())) {
        if (!child.is_object())
            continue;
        // A child that names no layer takes its parent's.
        const int childLayer = child.value("layer", layer);
        if (childLayer != 8 && childLayer != 9)
            continue;
        Vector2 at{};
        if (child.contains("position") && child["position"].is_array() &&
            child["position"].size() >= 2)
            at = {child["position"][0].get<float>(), child["position"][1].get<float>()};
        if (readBox(child.value("components", nlohmann::json::array()), at, childLayer == 9))
            break;
    }
    return shape;
}

// Grid cells refer to a door by its position in Checker::doors_, so entries must not be removed or
// reordered once the grids are built.
struct Door {
    int entity = 0;
    std::string key;  // lower case; "" when not locked
};

// Nodes are stored row by row: node (i, j) sits at j * nx + i in both cell and reached. The floor
// and staircase pointers lead into the checked World, which has to outlive the grid unchanged.
struct Grid {
    const Floor* floor = nullptr;
    int nx = 0;
    int ny = 0;
    float x0 = 0;
    float y0 = 0;
    // FREE, BLOCKED, OUTSIDE (no tile) or the index of the door whose leaf covers the node.
    std::vector<std::int16_t> cell;
    std::vector<char> reached;
    // The floor's staircases and their directions.
    std::vector<std::pair<const Entity*, int>> stairs;

    // Nodes are sampled at the middle of their square: with x0 = -4, node 0 lies at -3.8 and node
    // 1 at -3.4.
    Vector2 Centre(int i, int j) const {
        return {x0 + (static_cast<float>(i) + 0.5f) * STEP,
                y0 + (static_cast<float>(j) + 0.5f) * STEP};
    }
    // The node range covering [lo, hi] on one axis.
    static std::pair<int, int> Span(float lo, float hi, float origin, int n) {
        // With origin 0 and 10 nodes, the range 0.5 to 1.3 gives nodes 1 to 3. Clamping keeps the
        // indices on the grid, and a range wholly outside it gives a first node above the last, so
        // the callers' loops do nothing.
        const int a = std::max(0, static_cast<int>(std::floor((lo - origin) / STEP)));
        const int b = std::min(n - 1, static_cast<int>(std::floor((hi - origin) / STEP)));
        return {a, b};
    }
    template <class F>
    void ForNear(Vector2 p, float r, F&& f) const {
        const auto [i0, i1] = Span(p.x - r, p.x + r, x0, nx);
        const auto [j0, j1] = Span(p.y - r, p.y + r, y0, ny);
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                const Vector2 c = Centre(i, j);
                // The two spans cover a square around p; this test cuts its corners off to leave a
                // circle.
                if (std::hypot(c.x - p.x, c.y - p.y) <= r)
                    f(j * nx + i);
            }
        }
    }
    // Objects often stand on nodes their own box has blocked, so an object counts as reached when
    // a node around it was. The test goes by distance alone.
    bool Near(Vector2 p) const {
        bool found = false;
        ForNear(p, REACH, [&](int n) { found = found || reached[static_cast<std::size_t>(n)]; });
        return found;
    }
};

// Serves a single call of Run: problems, grids and doors are appended to and not cleared. After
// BuildGrids only the reached marks change, which keeps pointers to grids and door indices valid
// through every flood.
class Checker {
public:
    Checker(const World& world, const PlayCatalogue& catalogue)
        : world_(world), catalogue_(catalogue) {}

    std::vector<MapProblem> Run();

private:
    // An id or floor of -1 marks a problem tied to no single object or floor.
    void Add(bool blocking, std::string message, int id = -1, int floor = -1, Vector2 at = {}) {
        out_.push_back({blocking, std::move(message), id, floor, at});
    }
    void Add(bool blocking, std::string message, const Entity& e, int floor) {
        Add(blocking, std::move(message), e.id, floor, {e.position.x, e.position.y});
    }
    void CheckIds();
    void BuildGrids();
    Grid* GridOf(int floorIndex);
    // The floor the stairs on floor `from` going `direction` lead to (nearest visible floor that
    // way), or null.
    const Floor* StairsTarget(int from, int direction) const;
    // Floods from the survivor spawn points (or the enemy spawn points) with the doors `open`
    // lets through.
    void Flood(bool enemies, const std::function<bool(int door)>& open);
    // Floods with the doors opened by every key reachable; returns the keys held at the end.
    std::set<std::string> FloodWithKeys();
    // Answers from the marks of the latest flood, so the result speaks of survivors or of enemies
    // depending on which ran last. A floor without a grid counts as not reached.
    bool Reached(const Entity& e, int floor) {
        Grid* g = GridOf(floor);
        return g && g->Near({e.position.x, e.position.y});
    }

    const World& world_;
    const PlayCatalogue& catalogue_;
    std::vector<MapProblem> out_;
    std::vector<Grid> grids_;
    std::vector<Door> doors_;
    // Door index -> the entity (floor position, entity index).
    std::vector<std::pair<int, const Entity*>> doorEntities_;
};

// Where two floors share a number, the first one in the map answers for both.
Grid* Checker::GridOf(int floorIndex) {
    for (Grid& g : grids_) {
        if (g.floor->index == floorIndex)
            return &g;
    }
    return nullptr;
}

// Floor numbers may have gaps: going up from 0 with floors 2 and 3 present leads to 2. Any
// direction not above 0 is taken as down, so callers sort out objects that are no stairs
// beforehand.
const Floor* Checker::StairsTarget(int from, int direction) const {
    const Floor* best = nullptr;
    for (const Floor& f : world_.worldData) {
        if (f.hiddenFloor)
            continue;
        const bool way = direction > 0 ? f.index > from : f.index < from;
        if (way && (!best || std::abs(f.index - from) < std::abs(best->index - from)))
            best = &f;
    }
    return best;
}

// Entities and enemy spawn points share one set of IDs. Survivor spawn points are left out because
// they carry 0. Two entities and one enemy spawn point with the same ID give one problem that
// speaks of 3 objects and points at the first entity.
void Checker::CheckIds() {
    std::map<int, std::vector<std::pair<const Entity*, int>>> ids;
    for (const Floor& f : world_.worldData) {
        for (const Entity& e : f.props)
            ids[e.id].push_back({&e, f.index});
    }
    std::map<int, int> enemyIds;
    for (const EnemySpawnPoint& e : world_.enemySpawnPoints)
        ++enemyIds[e.id];
    for (const auto& [id, objects] : ids) {
        const int total =
            static_cast<int>(objects.size()) + (enemyIds.count(id) ? enemyIds.at(id) : 0);
        if (total > 1) {
            Add(true,
                "ID " + std::to_string(id) + " is used by " + std::to_string(total) + " objects",
                *objects.front().first, objects.front().second);
        }
    }
    // Covers only IDs that no entity has; the loop above has already counted the others, and they
    // would be reported twice.
    for (const auto& [id, n] : enemyIds) {
        if (n > 1 && !ids.count(id))
            Add(true, "ID " + std::to_string(id) + " is used by " + std::to_string(n) +
                          " enemy spawn points");
    }
    for (const Floor& f : world_.worldData) {
        for (const Entity& e : f.props) {
            if (!e.objectData)
                continue;
            // Collects every ID the settings point to, since a group can hold several links and a
            // trigger may carry its remote data nested inside.
            std::vector<int> targets;
            if (const auto* r = e.objectData.As<RemoteData>())
                targets.push_back(r->targetID);
            if (const auto* t = e.objectData.As<TriggerData>(); t && t->remoteData)
                targets.push_back(t->remoteData->targetID);
            if (const auto* v = e.objectData.As<VentData>())
                targets.push_back(v->targetID);
            if (const auto* g = e.objectData.As<InteractGroupData>()) {
                for (const InteractionGroupAction& a : g->actions)
                    targets.push_back(a.id);
            }
            for (int t : targets) {
                // Targets of 0 or less count as no link. An enemy spawn point is a valid target
                // too, and a dangling link is reported without blocking the map.
                if (t > 0 && !ids.count(t) && !enemyIds.count(t))
                    Add(false,
                        NameOf(e) + " links to ID " + std::to_string(t) + ", which no object has",
                        e, f.index);
            }
        }
    }
}

// Works in passes whose order matters: tiles first open nodes, then boxes close them or mark them
// with a door. A box beyond the tiles therefore changes nothing, and no tile can reopen a node
// that a wall has closed.
void Checker::BuildGrids() {
    for (const Floor& f : world_.worldData) {
        Grid g;
        g.floor = &f;
        // Rounded up so that a partial step at the far edge still gets a node: a width of 9 gives
        // 22.5, hence 23 nodes. The lower bound of 1 keeps a floor of zero size from having an
        // empty grid.
        g.nx = std::max(1, static_cast<int>(std::ceil(static_cast<float>(f.width) / STEP)));
        g.ny = std::max(1, static_cast<int>(std::ceil(static_cast<float>(f.height) / STEP)));
        g.x0 = f.position.x - static_cast<float>(f.width) * 0.5f;
        g.y0 = f.position.y - static_cast<float>(f.height) * 0.5f;
        const std::size_t n = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
        g.cell.assign(n, OUTSIDE);
        g.reached.assign(n, 0);
        // Ground: the floor's tiles.
        for (const Entity& e : f.props) {
            if (Lower(e.objectName.value_or("")) != TILE)
                continue;
            const float hw = std::abs(e.scale.x) * 0.5f;
            const float hh = std::abs(e.scale.y) * 0.5f;
            const auto [i0, i1] = Grid::Span(e.position.x - hw, e.position.x + hw, g.x0, g.nx);
            const auto [j0, j1] = Grid::Span(e.position.y - hh, e.position.y + hh, g.y0, g.ny);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const Vector2 c = g.Centre(i, j);
                    // The span also takes in nodes whose square merely touches the tile; only
                    // those with their centre on it become ground.
                    if (std::abs(c.x - e.position.x) <= hw && std::abs(c.y - e.position.y) <= hh)
                        g.cell[(static_cast<std::size_t>(j) * static_cast<std::size_t>(g.nx)) +
                               static_cast<std::size_t>(i)] = FREE;
                }
            }
        }
        // Solid boxes, rotated with their object; a door's leaf keeps the door's index.
        for (const Entity& e : f.props) {
            const std::string name = Lower(e.objectName.value_or(""));
            const TemplateShape& shape = catalogue_.Find(name);
            const bool isDoor = e.objectData.As<DoorData>() != nullptr || shape.door;
            int doorIndex = -1;
            // An exit door gets no door index, so its box blocks like a wall and survivors reach
            // it by coming near.
            if (isDoor && name != EXIT) {
                Door d;
                d.entity = e.id;
                if (const auto* dd = e.objectData.As<DoorData>())
                    d.key = Lower(Trim(dd->keyID.value_or("")));
                // Taken before the push, so it is the position the new door gets in doors_;
                // doorEntities_ grows in step and shares that index.
                doorIndex = static_cast<int>(doors_.size());
                doors_.push_back(d);
                doorEntities_.push_back({f.index, &e});
            }
            // An object without a box blocks nothing. Doors are recorded before this point, so Run
            // still checks the key of a door that has no box.
            if (shape.size.x <= 0 || shape.size.y <= 0)
                continue;
            // A scale of 0 is taken as 1, and the sign is dropped because only the extent matters
            // for a box.
            const float sx = std::abs(e.scale.x) > 0 ? std::abs(e.scale.x) : 1.0f;
            const float sy = std::abs(e.scale.y) > 0 ? std::abs(e.scale.y) : 1.0f;
            const float a = e.angle * 3.14159265f / 180.0f;
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            const Vector2 off{shape.offset.x * sx, shape.offset.y * sy};
            // The offset turns with the object: at 90 degrees an offset of (1, 0) puts the centre
            // at (0, 1) from the object's position.
            const Vector2 centre{e.position.x + off.x * ca - off.y * sa,
                                 e.position.y + off.x * sa + off.y * ca};
            // Growing the box by the walker's radius lets the flood treat the walker as a point. A
            // box 1 wide at scale 1 reaches 0.65 from its centre.
            const float hx = shape.size.x * sx * 0.5f + WALKER_RADIUS;
            const float hy = shape.size.y * sy * 0.5f + WALKER_RADIUS;
            // Half the diagonal bounds the box at any angle, so the node range below misses none
            // of it.
            const float r = std::hypot(hx, hy);
            const auto [i0, i1] = Grid::Span(centre.x - r, centre.x + r, g.x0, g.nx);
            const auto [j0, j1] = Grid::Span(centre.y - r, centre.y + r, g.y0, g.ny);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const Vector2 c = g.Centre(i, j);
                    const float dx = c.x - centre.x;
                    const float dy = c.y - centre.y;
                    // Turns the node back by the object's angle into the box's own axes, where the
                    // test is a plain comparison with the half sizes.
                    const float lx = dx * ca + dy * sa;
                    const float ly = -dx * sa + dy * ca;
                    if (std::abs(lx) > hx || std::abs(ly) > hy)
                        continue;
                    std::int16_t& cell =
                        g.cell[(static_cast<std::size_t>(j) * static_cast<std::size_t>(g.nx)) +
                               static_cast<std::size_t>(i)];
                    // Where boxes overlap, a wall wins over a door in whichever order they come: a
                    // blocked node stays blocked, and a door's node can still turn blocked.
                    // Between two doors the later one keeps the node.
                    if (cell == OUTSIDE || cell == BLOCKED)
                        continue;
                    cell = doorIndex >= 0 ? static_cast<std::int16_t>(doorIndex) : BLOCKED;
                }
            }
        }
        for (const Entity& e : f.props) {
            if (const int dir = catalogue_.Find(e.objectName.value_or("")).stairs)
                g.stairs.push_back({&e, dir});
        }
        grids_.push_back(std::move(g));
    }
}

// A breadth-first search over all floors at once, starting from cleared marks. Nodes a closed door
// refuses are not kept for later, which is why FloodWithKeys floods again from the start after
// finding a key.
void Checker::Flood(bool enemies, const std::function<bool(int)>& open) {
    for (Grid& g : grids_)
        std::fill(g.reached.begin(), g.reached.end(), 0);
    std::deque<std::pair<Grid*, int>> queue;
    auto passable = [&](const Grid& g, int n) {
        const std::int16_t c = g.cell[static_cast<std::size_t>(n)];
        return c == FREE || (c >= 0 && open(c));
    };
    auto visit = [&](Grid& g, int n) {
        if (g.reached[static_cast<std::size_t>(n)] || !passable(g, n))
            return;
        // Marked on entering the queue, not on leaving it, so no node is queued twice and the
        // search ends.
        g.reached[static_cast<std::size_t>(n)] = 1;
        queue.push_back({&g, n});
    };
    // Starts from all passable nodes within REACH, so a spawn point close to a wall still finds
    // ground. A point on a missing floor starts nothing.
    auto start = [&](int floor, Vector3 p) {
        if (Grid* g = GridOf(floor))
            g->ForNear({p.x, p.y}, REACH, [&](int n) { visit(*g, n); });
    };
    if (enemies) {
        for (const EnemySpawnPoint& s : world_.enemySpawnPoints)
            start(s.floor, s.position);
    } else {
        for (const PlayerSpawnPoint& s : world_.playerSpawnPoints)
            start(s.floor, s.position);
    }
    // Stairs taken once: every arrival point of their target floor joins the flood.
    std::set<const Entity*> taken;
    while (!queue.empty()) {
        // A copy, because pop_front destroys the element right after.
        auto [g, n] = queue.front();
        queue.pop_front();
        // Undoes the row-by-row index: with nx = 25, node 53 is i = 3, j = 2.
        const int i = n % g->nx;
        const int j = n / g->nx;
        const int next[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
        for (const auto& ij : next) {
            if (ij[0] >= 0 && ij[0] < g->nx && ij[1] >= 0 && ij[1] < g->ny)
                visit(*g, ij[1] * g->nx + ij[0]);
        }
        const Vector2 c = g->Centre(i, j);
        for (const auto& [e, dir] : g->stairs) {
            if (taken.count(e) || std::abs(c.x - e->position.x) > STAIRS_HALF ||
                std::abs(c.y - e->position.y) > STAIRS_HALF)
                continue;
            // Marked before the target is looked up, so a staircase that leads nowhere is not
            // tried again from each node around it.
            taken.insert(e);
            const Floor* target = StairsTarget(g->floor->index, dir);
            Grid* tg = target ? GridOf(target->index) : nullptr;
            if (!tg)
                continue;
            // Arrival points are the target floor's stairs that lead the opposite way: taking
            // stairs up (1) comes out at those going down (-1).
            for (const auto& [arrival, back] : tg->stairs) {
                if (back == -dir)
                    tg->ForNear({arrival->position.x, arrival->position.y}, REACH,
                                [&, tg = tg](int m) { visit(*tg, m); });
            }
        }
    }
}

// With a red key in the open and a blue one behind the red door, the first round finds red, the
// second blue, and the third nothing. Each repeat needs a new key, so the loop ends. The last
// round opened exactly the doors the returned keys fit, and Run relies on the marks it leaves.
std::set<std::string> Checker::FloodWithKeys() {
    std::set<std::string> keys;
    for (;;) {
        Flood(false, [&](int d) {
            const Door& door = doors_[static_cast<std::size_t>(d)];
            return door.key.empty() || keys.count(door.key) > 0;
        });
        bool more = false;
        for (const Grid& g : grids_) {
            for (const Entity& e : g.floor->props) {
                const auto* k = e.objectData.As<KeyData>();
                if (!k)
                    continue;
                // Trimmed and lower-cased just as the doors' keys are in BuildGrids, so the two
                // compare equal. An empty ID is no key.
                const std::string id = Lower(Trim(k->keyID.value_or("")));
                if (!id.empty() && !keys.count(id) && g.Near({e.position.x, e.position.y})) {
                    keys.insert(id);
                    more = true;
                }
            }
        }
        if (!more)
            return keys;
    }
}

std::vector<MapProblem> Checker::Run() {
    // The grids' size and the floods' cost follow from the map's own numbers, so the limits are
    // tested before anything is built, and a failure is returned alone.
    if (std::string limit = CheckMapLimits(world_); !limit.empty()) {
        Add(true, limit);
        return out_;
    }
    std::set<int> floorNumbers;
    for (const Floor& f : world_.worldData) {
        // The first floor with a number passes and each further one is reported, so three floors
        // sharing a number give two problems.
        if (!floorNumbers.insert(f.index).second)
            Add(true, "Two floors have the number " + FloorName(f.index));
    }
    if (world_.playerSpawnPoints.empty())
        Add(true, "No survivor spawn point");
    for (const PlayerSpawnPoint& s : world_.playerSpawnPoints) {
        if (!floorNumbers.count(s.floor))
            Add(true, "A survivor spawn point stands on the missing floor " + FloorName(s.floor),
                s.id, s.floor, {s.position.x, s.position.y});
    }
    for (const EnemySpawnPoint& s : world_.enemySpawnPoints) {
        if (!floorNumbers.count(s.floor))
            Add(true, "An enemy spawn point stands on the missing floor " + FloorName(s.floor),
                s.id, s.floor, {s.position.x, s.position.y});
    }
    CheckIds();

    std::vector<std::pair<const Entity*, int>> generators;
    std::vector<std::pair<const Entity*, int>> exits;
    std::vector<std::pair<const Entity*, int>> keys;
    for (const Floor& f : world_.worldData) {
        // A floor 10 wide allows objects up to 5.5 from its centre on that axis.
        const float hw = static_cast<float>(f.width) * 0.5f + EDGE_TOLERANCE;
        const float hh = static_cast<float>(f.height) * 0.5f + EDGE_TOLERANCE;
        for (const Entity& e : f.props) {
            const std::string name = Lower(e.objectName.value_or(""));
            if (name == GENERATOR)
                generators.push_back({&e, f.index});
            if (name == EXIT)
                exits.push_back({&e, f.index});
            if (e.objectData.As<KeyData>())
                keys.push_back({&e, f.index});
            if (std::abs(e.position.x - f.position.x) > hw ||
                std::abs(e.position.y - f.position.y) > hh)
                Add(false, NameOf(e) + " stands outside floor " + FloorName(f.index), e, f.index);
            const int dir = catalogue_.Find(name).stairs;
            if (dir != 0 && !StairsTarget(f.index, dir))
                Add(true,
                    NameOf(e) + " on floor " + FloorName(f.index) + " lead to a missing floor", e,
                    f.index);
        }
    }
    const int placed = static_cast<int>(generators.size());
    const int required = world_.mapInfo.maxGenerators;
    // With 3 generators placed, asking for 1 to 3 is accepted, while 0 or 4 blocks the map.
    if (placed == 0)
        Add(true, "No generator placed");
    else if (required < 1 || required > placed)
        Add(true, "The map asks for " + std::to_string(required) + " generators: use 1 to " +
                      std::to_string(placed) + " (the number placed)");
    if (exits.empty())
        Add(true, "No exit");

    // Without a survivor spawn point the flood would reach nothing and every object would be
    // reported, on top of the missing point already listed.
    if (!world_.playerSpawnPoints.empty()) {
        BuildGrids();
        const std::set<std::string> held = FloodWithKeys();
        // Counted in full before any report, because the severity depends on the total. If 3 are
        // required and 3 of 5 can be reached, the other two only warn; if 2 can, the other three
        // block. At least one has to be reachable even when the map asks for none.
        int reachable = 0;
        for (const auto& [e, f] : generators)
            reachable += Reached(*e, f) ? 1 : 0;
        for (const auto& [e, f] : generators) {
            if (!Reached(*e, f))
                Add(reachable < std::max(required, 1),
                    NameOf(*e) + " cannot be reached from a survivor spawn point", *e, f);
        }
        // One exit in reach is enough to finish the map, so the others block only when none can be
        // reached.
        bool exitReached = false;
        for (const auto& [e, f] : exits)
            exitReached = exitReached || Reached(*e, f);
        for (const auto& [e, f] : exits) {
            if (!Reached(*e, f))
                Add(!exitReached, NameOf(*e) + " cannot be reached from a survivor spawn point", *e,
                    f);
        }
        for (const auto& [e, f] : keys) {
            if (!Reached(*e, f))
                Add(false, NameOf(*e) + " cannot be reached from a survivor spawn point", *e, f);
        }
        // Floors the survivors walk on, before the flood is reused.
        std::set<int> survivorFloors;
        for (const Grid& g : grids_) {
            if (std::any_of(g.reached.begin(), g.reached.end(), [](char c) { return c != 0; }))
                survivorFloors.insert(g.floor->index);
        }
        // The full flood opens a locked door only once its key is held, so a key it does not
        // hold can only be reached through its own door (or through none).
        for (std::size_t d = 0; d < doors_.size(); ++d) {
            const auto [floor, entity] = doorEntities_[d];
            // Held keys and door keys were both normalised already, so a plain lookup decides.
            // Doors without a key are skipped because the flood passes them freely.
            if (!doors_[d].key.empty() && !held.count(doors_[d].key))
                Add(true,
                    NameOf(*entity) +
                        " is locked and its key can only be reached through it, or not at all",
                    *entity, floor);
        }
        if (!world_.enemySpawnPoints.empty()) {
            // The monster breaks every door.
            Flood(true, [](int) { return true; });
            // Only floors survivors walk on matter here, and a floor closed to the monster gives a
            // warning, not a block.
            for (const Grid& g : grids_) {
                if (survivorFloors.count(g.floor->index) &&
                    std::none_of(g.reached.begin(), g.reached.end(), [](char c) { return c != 0; }))
                    Add(false, "The monster cannot reach floor " + FloorName(g.floor->index), -1,
                        g.floor->index, {g.floor->position.x, g.floor->position.y});
            }
        }
    }
    // The stable form keeps the order in which problems were found within each of the two groups.
    std::stable_partition(out_.begin(), out_.end(), [](const MapProblem& p) { return p.blocking; });
    return out_;
}

}  // namespace

// Names are matched in lower case, the form Load stores them in. An unknown name gets a shared
// default shape, so callers need no null test.
const TemplateShape& PlayCatalogue::Find(std::string_view name) const {
    static const TemplateShape none;
    auto it = shapes.find(Lower(name));
    return it == shapes.end() ? none : it->second;
}

// A folder that cannot be opened sets ec and yields no entries, which gives an empty catalogue
// instead of an exception.
PlayCatalogue PlayCatalogue::Load(const std::filesystem::path& folder) {
    PlayCatalogue catalogue;
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // With exceptions turned off, malformed JSON gives a discarded value that is no object, so
        // the next test skips the file.
        const nlohmann::json t = nlohmann::json::parse(in, nullptr, false);
        if (!t.is_object() || !t.contains("template") || !t["template"].is_string())
            continue;
        try {
            // The right side is evaluated first, so when ShapeOf throws no entry is added and Find
            // falls back to the default shape.
            catalogue.shapes[Lower(t["template"].get<std::string>())] = ShapeOf(t);
        } catch (const nlohmann::json::exception&) {
            // A template of an unexpected shape stands on nothing.
        }
    }
    return catalogue;
}

// The templates are read on the first call and kept until the program ends, so later changes to
// the folder go unnoticed.
const PlayCatalogue& PlayCatalogue::Installed() {
    static const PlayCatalogue catalogue = Load(Assets::Resolve("templates"));
    return catalogue;
}

// The checker only refers to its two arguments, so both need to live just for this call; the
// pointers it gathers do not leave with the result.
std::vector<MapProblem> CheckPlayable(const World& world, const PlayCatalogue& catalogue) {
    return Checker(world, catalogue).Run();
}

bool HasBlockingProblem(const std::vector<MapProblem>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const MapProblem& p) { return p.blocking; });
}

}  // namespace hf::mapdata
