/*
 * Plays a survivor without a person at the keys, by writing movement, facing and key presses into
 * an input object that the character reads. At intervals Perceive updates what the bot has noticed
 * and learned, then Think lets Decide pick a goal and target and has PlanTo turn them into
 * waypoints. Act, Steer and CheckStuck run each frame while the character is in play, in that
 * order, since the later ones read what the earlier ones left. The goal, the target and a set of
 * countdown timers are the shared state; clearing target_.valid stops the walk along the route
 * until a new target is set.
 */
#include "game/ai/bots/BotController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Strings.h"
#include "engine/core/Time.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/Physics2D.h"

#include "game/ai/Enemy.h"
#include "game/core/GameSettings.h"
#include "game/interaction/Executable.h"
#include "game/items/ItemEffectBase.h"
#include "game/items/ItemObjectBase.h"
#include "game/props/Door.h"
#include "game/props/ExitDoor.h"
#include "game/props/Generator.h"
#include "game/props/HidingSpot.h"
#include "game/props/Vaultable.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::ai::bots {

namespace {

using interaction::InteractiveObjectBase;
using interaction::InteractiveObjectType;

// Side of one exploration cell (world units) and the distance that counts as having seen it.
constexpr float CELL = 3.0f;
// At 2.5 the cell the bot stands in always counts as seen, because the corner of a 3 unit cell is
// about 2.12 from its centre. A neighbouring cell counts once the bot is half a unit past its own
// centre towards it.
constexpr float CELL_SEEN = 2.5f;
// Distance to a waypoint that counts as reached.
constexpr float WAYPOINT_REACH = 0.3f;
// Seconds a target the bot could not reach is left alone.
constexpr float BLACKLIST_SECONDS = 12.0f;
// Shared by all tapped keys, and used again as the pause between toggles of flashlight and
// sneaking.
constexpr float KEY_COOLDOWN = 0.6f;

// The interact key as the player bound it: the character reads that key, whoever presses it.
Key InteractKey() {
    return core::GameSettings::currentSettings.keyBindings.Get(core::KeyAction::Interact);
}

// Indexed by inventory slot, so slot 0 is used with the key 1 and slot 2 with the key 3.
constexpr Key ITEM_KEYS[] = {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::Alpha4,
                             Key::Alpha5, Key::Alpha6, Key::Alpha7, Key::Alpha8};

// The centre of exploration cell `i` of a floor `w` cells wide whose corner is `origin`.
Vec2 CellCentre(Vec2 origin, std::size_t i, int w) {
    // Cells are numbered row by row from the corner. With a width of 7, cell 9 is row 1, column 2,
    // and its centre lies at the origin plus (2.5, 1.5) times 3, which is (7.5, 4.5).
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t row = i / width;
    const std::size_t column = i - row * width;
    return origin + Vec2{static_cast<float>(column) + 0.5f, static_cast<float>(row) + 0.5f} * CELL;
}

// The character's zero angle points up the y axis, hence the 90 degrees taken off: up (0, 1) gives
// 0 and right (1, 0) gives -90.
float Facing(Vec2 d) {
    return std::atan2(d.y, d.x) * RAD2DEG - 90.0f;
}

Vec2 PositionOf(const GameObject& go) {
    return go.transform().position().XY();
}

// Where the character should stand to act on the object.
Vec2 StandPoint(const InteractiveObjectBase& o) {
    return o.transform().position().XY();
}

bool IsKeyFor(const items::ItemObjectBase& item, const props::Door& door) {
    // Name and id must both match, without regard to case. A key with the right name and another
    // id does not count.
    return EqualsIgnoreCase(item.itemData.itemName, door.requiredItemName()) &&
           EqualsIgnoreCase(item.itemID(), door.uniqueItemID());
}

bool IsMedkit(const items::ItemObjectBase& item) {
    const items::ItemEffectBase* e = item.itemEffect.Get();
    return e != nullptr && dynamic_cast<const items::Medkit*>(e) != nullptr;
}

}  // namespace

const char* BotController::GoalName(Goal g) {
    switch (g) {
        case Goal::None:
            return "none";
        case Goal::Explore:
            return "explore";
        case Goal::Repair:
            return "repair";
        case Goal::FetchKey:
            return "fetch key";
        case Goal::UnlockDoor:
            return "unlock door";
        case Goal::Heal:
            return "heal";
        case Goal::Flee:
            return "flee";
        case Goal::Hide:
            return "hide";
        case Goal::Escape:
            return "escape";
    }
    return "none";
}

// ---- life cycle ----

void BotController::Start() {
    // Seeding comes before the first draw and the draws below follow list order, so the same seed
    // in the same world gives the bot the same starting knowledge.
    rng_.seed(seed);
    auto* c = GetComponent<player::PlayerCharacter>();
    character_.Reset(c);
    if (c != nullptr) {
        // The character receives a pointer into this component, so OnDestroy has to take it back
        // before the component is gone.
        input_.keys = &keys_;
        c->drivenInput = &input_;
    }
    std::uniform_real_distribution<float> coin(0.0f, 1.0f);
    if (world::WorldManager* wm = world::WorldManager::instance) {
        for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
            auto* o = dynamic_cast<InteractiveObjectBase*>(r.Get());
            // Each interactive object costs one draw: with a mapKnowledge of 0.3 about three in
            // ten are known from the start, with 0 none. The others have to be learned by
            // LearnVisible.
            if (o != nullptr && coin(rng_) < skill.mapKnowledge)
                known_.insert(o->ID());
        }
        // One grid per floor, indexed by the floor's position in wm->floors and not by its index
        // value. FloorOrder translates between the two.
        visited_.resize(wm->floors.size());
        for (std::size_t i = 0; i < wm->floors.size(); ++i) {
            const Vec2 size = wm->floors[i].floorSize;
            // Rounded up so that a partly covered strip still gets cells, and at least one: a
            // floor of 20 by 14 units gets 7 by 5, or 35 cells. LearnVisible, ChooseExplore and
            // MarkExplored work out the width again and must keep this formula, or a cell number
            // would point to another place.
            const int w = std::max(1, static_cast<int>(std::ceil(size.x / CELL)));
            const int h = std::max(1, static_cast<int>(std::ceil(size.y / CELL)));
            visited_[i].assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        }
    }
    for (world::Portal* p : gameObject().application().FindObjectsOfType<world::Portal>(true)) {
        stairs_.emplace_back(&p->gameObject());
        // Stairs are remembered by their position in stairs_, which is filled only in this loop,
        // so the numbers stay valid even when one of the objects goes away.
        if (coin(rng_) < skill.mapKnowledge)
            knownStairs_.insert(static_cast<int>(stairs_.size() - 1));
    }
    // Spread the bots' decisions over the frames.
    thinkTimer_ = std::uniform_real_distribution<float>(0.0f, skill.thinkInterval)(rng_);
}

void BotController::OnDestroy() {
    if (player::PlayerCharacter* c = character_.Get()) {
        // If the character's input has been pointed elsewhere in the meantime, it is left alone.
        if (c->drivenInput == &input_)
            c->drivenInput = nullptr;
    }
}

void BotController::Update() {
    player::PlayerCharacter* c = character_.Get();
    if (c == nullptr)
        return;
    const float dt = Time::Main().deltaTime;
    clock_ += dt;
    keys_.BeginFrame();
    keyCooldown_ -= dt;
    if (c->isDead() || c->isEnd()) {
        // Movement and a held key are both let go before leaving, because they would otherwise
        // stay as the last frame in play had set them.
        input_.movement = Vec2::Zero();
        HoldInteract(false);
        return;
    }
    if (InteractiveObjectBase* sel = c->currentNearbyObject())
        reached_.insert(sel->ID());
    thinkTimer_ -= dt;
    if (thinkTimer_ <= 0.0f) {
        // Adding the interval instead of setting it keeps the average rate steady: with an
        // interval of 0.2 and a timer at -0.03, the next think is due after 0.17 s. At most one
        // think runs per frame.
        thinkTimer_ += skill.thinkInterval;
        // Perceive runs once per think, so it is told the interval and not the frame time, and its
        // timers advance by that much. It goes first so that Think decides on fresh knowledge.
        Perceive(skill.thinkInterval);
        Think();
    }
    Act(dt);
    Steer(dt);
    CheckStuck(dt);
}

// ---- perception ----

Vec2 BotController::Position() const {
    const player::PlayerCharacter* c = character_.Get();
    return c != nullptr ? c->transform().position().XY() : Vec2::Zero();
}

int BotController::Floor() const {
    const player::PlayerCharacter* c = character_.Get();
    return c != nullptr ? c->floorIndex : 0;
}

bool BotController::WallBetween(Vec2 a, Vec2 b) const {
    const std::uint32_t mask =
        (1u << world::WorldLayers::OBSTACLE) | (1u << world::WorldLayers::DOOR);
    // The last 0.8 units before b are ignored. For a target 5 units away, a hit at 4.5 does not
    // hide it because the limit is 4.2, while a hit at 3 does.
    const RaycastHit2D hit = Physics2D::Of(gameObject().application()).Linecast(a, b, mask);
    // What is looked at may be solid itself: only something well before it hides it.
    return hit && hit.distance < (b - a).Length() - 0.8f;
}

void BotController::Perceive(float dt) {
    enemyRefresh_ -= dt;
    if (enemyRefresh_ <= 0.0f) {
        enemyRefresh_ = 1.0f;
        enemies_.clear();
        std::vector<Ref<Enemy>> before = std::move(enemies_);
        std::vector<float> still = std::move(enemyStill_);
        enemies_.clear();
        enemyLast_.clear();
        enemyStill_.clear();
        // The three lists are read with the same index k below, so each monster found must add one
        // entry to each.
        for (Enemy* e : gameObject().application().FindObjectsOfType<Enemy>()) {
            enemies_.emplace_back(e);
            enemyLast_.push_back(e->Position());
            float s = 0.0f;
            for (std::size_t k = 0; k < before.size(); ++k) {
                if (before[k].Get() == e)
                    s = still[k];
            }
            enemyStill_.push_back(s);
        }
    }
    const Vec2 me = Position();
    const int floor = Floor();
    bool noticed = false;
    bool seen = false;
    float nearest = 1e9f;
    for (std::size_t k = 0; k < enemies_.size(); ++k) {
        const Enemy* e = enemies_[k].Get();
        if (e == nullptr)
            continue;
        const Vec2 at = e->Position();
        // Footsteps: a monster standing still makes no sound.
        const bool moved = (at - enemyLast_[k]).SqrLength() > 0.5f * 0.5f;
        if (moved) {
            enemyLast_[k] = at;
            enemyStill_[k] = 0.0f;
        } else {
            enemyStill_[k] += dt;
        }
        // Monsters on other floors have their movement tracked above, but they cannot alarm the
        // bot.
        if (e->floorIndex() != floor)
            continue;
        const float d = (at - me).Length();
        const bool heard = enemyStill_[k] < 1.0f && d <= skill.hearingRange;
        // A figure that has stood still a while is given a wide berth, not run from.
        const float sight = enemyStill_[k] > STILL_SECONDS ? STILL_SIGHT : skill.sightRange;
        const bool sees = d <= sight && !WallBetween(me, at);
        // Only the nearest noticed monster counts. The threat's position and the seen flag both
        // come from it, even when another one farther off is in plain sight.
        if ((heard || sees) && d < nearest) {
            nearest = d;
            noticed = true;
            seen = sees;
            threatPosition_ = at;
        }
    }
    if (noticed) {
        noticeTimer_ += dt;
        // The timer grows in steps of the think interval, and the small allowance keeps rounding
        // from costing a whole extra think. With an interval of 0.2 and a reactionTime of 0.6, the
        // alarm is raised on the third noticing think in a row.
        if (noticeTimer_ + 1e-4f >= skill.reactionTime) {
            alarmed_ = true;
            threatSeen_ = seen;
            lastNoticed_ = clock_;
        }
    } else {
        // One think without notice starts the reaction time over. An alarm already raised lasts
        // longer, until ALARM_MEMORY seconds have passed since the last notice.
        noticeTimer_ = 0.0f;
        if (alarmed_ && clock_ - lastNoticed_ > ALARM_MEMORY)
            alarmed_ = false;
    }
    LearnVisible();
}

void BotController::LearnVisible() {
    const Vec2 me = Position();
    const int floor = Floor();
    if (world::WorldManager* wm = world::WorldManager::instance) {
        for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
            auto* o = dynamic_cast<InteractiveObjectBase*>(r.Get());
            if (o == nullptr || o->floorIndex != floor || known_.count(o->ID()) != 0)
                continue;
            const Vec2 at = StandPoint(*o);
            // The distance is checked first, so a ray is cast only for objects within sight range.
            // Nothing here takes an object out of known_ again, so what was once seen stays known
            // from afar.
            if ((at - me).SqrLength() <= skill.sightRange * skill.sightRange &&
                !WallBetween(me, at))
                known_.insert(o->ID());
        }
    }
    for (std::size_t i = 0; i < stairs_.size(); ++i) {
        const GameObject* s = stairs_[i].Get();
        if (s == nullptr || knownStairs_.count(static_cast<int>(i)) != 0)
            continue;
        const auto* p = s->GetComponent<world::Portal>();
        if (p == nullptr || p->currentFloor != floor)
            continue;
        const Vec2 at = PositionOf(*s);
        if ((at - me).SqrLength() <= skill.sightRange * skill.sightRange && !WallBetween(me, at))
            knownStairs_.insert(static_cast<int>(i));
    }
    // The cells around the bot count as explored.
    if (world::WorldManager* wm = world::WorldManager::instance) {
        const int pos = FloorOrder(floor);
        if (pos >= 0 && static_cast<std::size_t>(pos) < visited_.size()) {
            const world::Floor& f = wm->floors[static_cast<std::size_t>(pos)];
            const Vec2 origin = f.center() - f.floorSize * 0.5f;
            const int w = std::max(1, static_cast<int>(std::ceil(f.floorSize.x / CELL)));
            std::vector<std::uint8_t>& cells = visited_[static_cast<std::size_t>(pos)];
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (cells[i] != 0)
                    continue;
                const Vec2 c = CellCentre(origin, i, w);
                if ((c - me).SqrLength() <= CELL_SEEN * CELL_SEEN)
                    cells[i] = 1;
            }
        }
    }
}

bool BotController::Knows(const InteractiveObjectBase& o) const {
    return known_.count(o.ID()) != 0;
}

bool BotController::IsBlacklisted(int id) const {
    // Each entry is an id with the clock time at which it lapses. Lapsed entries are passed over,
    // and when an id is listed more than once, one entry still running is enough.
    return std::any_of(blacklist_.begin(), blacklist_.end(), [&](const std::pair<int, float>& b) {
        return b.first == id && b.second > clock_;
    });
}

int BotController::FloorOrder(int floor) const {
    const world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr)
        return -1;
    // Turns a floor's index value into its position in the floor list, which is also the index
    // into visited_ and the measure of how far apart two floors are. An unknown floor gives -1.
    for (std::size_t i = 0; i < wm->floors.size(); ++i) {
        if (wm->floors[i].index == floor)
            return static_cast<int>(i);
    }
    return -1;
}

int BotController::GraphOf(int floor) const {
    const PathfindingSystem* ps = paths != nullptr ? paths : PathfindingSystem::Active();
    if (ps == nullptr)
        return -1;
    // Graphs are matched by name. A floor without a grid of that name gives -1, which Reachable
    // and PlanTo treat as no way.
    const std::string name = world::WorldLoader::GridName(floor);
    for (int i = 0; i < ps->GraphCount(); ++i) {
        if (ps->Graph(i).name == name)
            return i;
    }
    return -1;
}

bool BotController::Reachable(Vec2 from, Vec2 to, int floor) const {
    PathfindingSystem* ps = paths != nullptr ? paths : PathfindingSystem::Active();
    const int g = GraphOf(floor);
    if (ps == nullptr || g < 0)
        return false;
    GridGraph& graph = ps->Graph(g);
    // Only the goal's node has a distance limit. The bot itself may stand some way off the
    // walkable nodes, such as wedged in a doorway, and still be given a way out. The test asks
    // whether the two nodes are connected and builds no path.
    const GridGraph::Nearest a = graph.GetNearest(Vec3(from));
    const GridGraph::Nearest b = graph.GetNearest(Vec3(to));
    // An object stands in its own cell: the nearest walkable node must lie close to it.
    return a.Valid() && b.Valid() && b.distance < 1.2f && graph.AreConnected(a.index, b.index);
}

const GameObject* BotController::StairsToward(int floor, int goalFloor) const {
    const int here = FloorOrder(floor);
    const int there = FloorOrder(goalFloor);
    const GameObject* best = nullptr;
    float bestD = 1e9f;
    for (int i : knownStairs_) {
        const GameObject* s = stairs_[static_cast<std::size_t>(i)].Get();
        const auto* p = s != nullptr ? s->GetComponent<world::Portal>() : nullptr;
        if (p == nullptr || p->currentFloor != floor || p->targetFloor == floor)
            continue;
        const int next = FloorOrder(p->targetFloor);
        // Stairs must lead strictly nearer to the goal floor, so a journey cannot swing back and
        // forth. From position 0 to position 2, stairs to position 1 pass because 1 is less than
        // 2. Only this one stage is chosen here; the next is looked up after arrival.
        if (std::abs(next - there) >= std::abs(here - there))
            continue;
        const Vec2 at = PositionOf(*s);
        const float d = (at - Position()).SqrLength();
        if (d < bestD && !IsBlacklisted(-1000 - i) && Reachable(Position(), at, floor)) {
            bestD = d;
            best = s;
        }
    }
    return best;
}

int BotController::KeySlot(const std::string& itemName, const std::string& itemID) const {
    const player::PlayerCharacter* c = character_.Get();
    for (std::size_t k = 0; c != nullptr && k < c->inventoryList.size(); ++k) {
        const items::ItemObjectBase* i = c->inventoryList[k].Get();
        if (i != nullptr && EqualsIgnoreCase(i->itemData.itemName, itemName) &&
            EqualsIgnoreCase(i->itemID(), itemID))
            return static_cast<int>(k);
    }
    return -1;
}

int BotController::MedkitSlot() const {
    const player::PlayerCharacter* c = character_.Get();
    for (std::size_t k = 0; c != nullptr && k < c->inventoryList.size(); ++k) {
        const items::ItemObjectBase* i = c->inventoryList[k].Get();
        if (i != nullptr && IsMedkit(*i))
            return static_cast<int>(k);
    }
    return -1;
}

// ---- decisions ----

void BotController::Think() {
    player::PlayerCharacter* c = character_.Get();
    if (c == nullptr || c->isDead() || c->isEnd())
        return;
    const Goal before = goal_;
    // Decide leaves its choice in goal_ and target_. The rest of this method settles whether that
    // choice needs a new plan and what to do when none is found.
    const Goal g = Decide();
    if (g != before) {
        // A new goal must not wait for the old plan's timer, nor finish a step off the stairs that
        // was begun for the old goal.
        replanTimer_ = 0.0f;
        stepOffTimer_ = 0.0f;
    }
    replanTimer_ -= skill.thinkInterval;
    // Exploring or fleeing to another floor: once there, what to do is chosen there.
    if ((goal_ == Goal::Explore || goal_ == Goal::Flee) && goal_ == before && target_.valid &&
        plannedFloor_ >= 0 && plannedFloor_ != Floor() && target_.floor == Floor()) {
        // For these goals the position led to stairs on the floor just left and means nothing
        // here. It is dropped without planning, and the next think chooses from this floor.
        plannedFloor_ = Floor();
        target_.valid = false;
        goal_ = Goal::None;
        return;
    }
    // The way is planned again now and then: doors open and close, the monster moves.
    if (target_.valid && (replanTimer_ <= 0.0f || plannedFloor_ != Floor())) {
        // The timer is lowered once per think, so the pause is rounded up to whole thinks: at an
        // interval of 0.3, a flight is planned again after two of them, or 0.6 s.
        replanTimer_ = g == Goal::Flee ? 0.5f : 2.0f;
        const bool planned = PlanTo(target_.position, target_.floor);
        planFailures_ = planned ? 0 : planFailures_ + 1;
        if (planFailures_ >= 3) {
            // Nowhere reachable from here (wedged in a doorway?): wander a moment.
            planFailures_ = 0;
            const float a = std::uniform_real_distribution<float>(0.0f, 360.0f)(rng_) * DEG2RAD;
            wanderDirection_ = {std::cos(a), std::sin(a)};
            // Steer follows the wander direction before it looks at the target, so this works
            // although the target is cleared just below.
            wanderTimer_ = 1.0f;
        }
        if (!planned) {
            // Without the blacklist entry or the explored mark, the next Decide could pick the
            // same object or cell and fail on it again.
            if (InteractiveObjectBase* o = target_.object.Get())
                blacklist_.emplace_back(o->ID(), clock_ + BLACKLIST_SECONDS);
            if (goal_ == Goal::Explore)
                MarkExplored(target_.position);
            target_.valid = false;
            goal_ = Goal::None;
        }
    }
}

void BotController::SetTarget(Goal g, InteractiveObjectBase* object, Vec2 at, int floor) {
    // The same goal with the same object, or without an object a point less than 0.1 units away,
    // counts as the old target. Its plan and timer then go on running, which matters because
    // Decide calls this again on later thinks.
    const bool same = target_.valid && goal_ == g && target_.object.Get() == object &&
                      (object != nullptr || (target_.position - at).SqrLength() < 0.01f);
    goal_ = g;
    if (same)
        return;
    target_.object.Reset(object);
    target_.position = at;
    target_.floor = floor;
    target_.valid = true;
    replanTimer_ = 0.0f;
}

BotController::Goal BotController::Decide() {
    // Goals are tried by rank and the first that applies is returned: staying hidden, leaving,
    // hiding or fleeing, healing, the goal in hand, repairs, doors, keys, exploring. The character
    // is dereferenced unchecked, so the check in Think has to come first.
    player::PlayerCharacter& c = *character_.Get();
    world::WorldManager* wm = world::WorldManager::instance;
    const Vec2 me = Position();
    const int floor = Floor();

    // Hidden: stay until the monster has been gone a while.
    if (c.mHideID >= 0) {
        // Noted on the first think after hiding, so the time that Act compares with HIDE_PATIENCE
        // starts up to one think late.
        if (hiddenSince_ < 0.0f)
            hiddenSince_ = clock_;
        target_.valid = false;
        goal_ = Goal::Hide;
        return goal_;
    }
    hiddenSince_ = -1.0f;

    // The exit is open: leave.
    for (world::ExitPoint* x : gameObject().application().FindObjectsOfType<world::ExitPoint>()) {
        props::ExitDoor* door = x->exitDoor.Get();
        if (door == nullptr || !door->isOpen())
            continue;
        // An open exit outranks the alarm. Only a monster in sight and less than 2 units away
        // turns the bot from it, and then hiding or fleeing is tried below.
        const bool monsterClose = alarmed_ && (threatPosition_ - me).Length() < 2.0f && threatSeen_;
        if (!monsterClose) {
            exitDoor_.Reset(door);
            SetTarget(Goal::Escape, nullptr, PositionOf(x->gameObject()), door->floorIndex);
            return goal_;
        }
    }

    if (alarmed_) {
        if (goal_ == Goal::Hide && target_.valid)
            return goal_;
        // ChooseFlee returns true on every path, so nothing below this block is reached during an
        // alarm.
        if (ChooseHide() || ChooseFlee())
            return goal_;
    }

    // Hurt: use a medkit held, or fetch a known one.
    if (c.hitpoints() < HEAL_BELOW) {
        if (const int slot = MedkitSlot(); slot >= 0) {
            // There is no return here: the medkit is used with a tap while the bot goes on to
            // choose a goal. The cooldown in TapKey spaces out the presses.
            TapKey(ITEM_KEYS[slot]);
        } else if (wm != nullptr) {
            items::ItemObjectBase* best = nullptr;
            float bestD = 1e9f;
            for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
                auto* i = dynamic_cast<items::ItemObjectBase*>(r.Get());
                // An ownerID of -1 is taken to mean that nobody holds the item. Only medkits on
                // this floor are considered, so being hurt does not send the bot up or down the
                // stairs.
                if (i == nullptr || i->ownerID() != -1 || i->consumed() || !IsMedkit(*i) ||
                    i->floorIndex != floor || !Knows(*i) || IsBlacklisted(i->ID()))
                    continue;
                const float d = (StandPoint(*i) - me).SqrLength();
                if (d < bestD && Reachable(me, StandPoint(*i), floor)) {
                    bestD = d;
                    best = i;
                }
            }
            if (best != nullptr) {
                SetTarget(Goal::Heal, best, StandPoint(*best), floor);
                return goal_;
            }
        }
    }

    // An object goal is kept until it is done or given up (no turning back on the stairs).
    if (target_.valid && !alarmed_) {
        InteractiveObjectBase* o = target_.object.Get();
        // Stays false for goals without an object, such as exploring or escaping, and for an
        // object that has gone or is blacklisted. Those are chosen anew below.
        bool keep = false;
        if (o != nullptr && !IsBlacklisted(o->ID())) {
            if (goal_ == Goal::Repair) {
                const auto* g = dynamic_cast<props::Generator*>(o);
                keep = g != nullptr && !g->isComplete && !g->isObjectiveFinished;
            } else if (goal_ == Goal::FetchKey || goal_ == Goal::Heal) {
                const auto* i = dynamic_cast<items::ItemObjectBase*>(o);
                keep = i != nullptr && i->ownerID() == -1 && !i->consumed();
            } else if (goal_ == Goal::UnlockDoor) {
                const auto* d = dynamic_cast<props::Door*>(o);
                keep = d != nullptr && d->requiresItem() &&
                       KeySlot(d->requiredItemName(), d->uniqueItemID()) >= 0 &&
                       d->floorIndex != floor;
            }
        }
        if (keep)
            return goal_;
    }

    if (wm == nullptr) {
        goal_ = Goal::None;
        return goal_;
    }
    // Repair the nearest known generator the bot can reach (on this floor first, then by
    // stairs).
    props::Generator* gen = nullptr;
    float genD = 1e9f;
    bool genElsewhere = false;
    for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
        auto* g = dynamic_cast<props::Generator*>(r.Get());
        if (g == nullptr || g->isComplete || g->isObjectiveFinished || !g->interactable() ||
            !Knows(*g) || IsBlacklisted(g->ID()))
            continue;
        if (g->floorIndex == floor) {
            const float d = (StandPoint(*g) - me).SqrLength();
            if (d < genD && Reachable(me, StandPoint(*g), floor)) {
                genD = d;
                gen = g;
            }
        } else if (gen == nullptr && StairsToward(floor, g->floorIndex) != nullptr) {
            genElsewhere = true;
            gen = g;
        }
    }
    if (gen != nullptr && (!genElsewhere || gen->floorIndex != floor)) {
        SetTarget(Goal::Repair, gen, StandPoint(*gen), gen->floorIndex);
        return goal_;
    }

    // Locked doors: open those whose key the bot carries, fetch the keys it knows.
    for (const Ref<props::Door>& r : wm->doorList) {
        props::Door* d = r.Get();
        if (d == nullptr || !d->requiresItem() || !Knows(*d) || IsBlacklisted(d->ID()))
            continue;
        // A door whose key is not in the inventory is passed over here; the loop after this one
        // looks for the key.
        if (KeySlot(d->requiredItemName(), d->uniqueItemID()) < 0)
            continue;
        if (d->floorIndex != floor) {
            // Upstairs or down: the side is chosen on arrival.
            if (StairsToward(floor, d->floorIndex) != nullptr) {
                SetTarget(Goal::UnlockDoor, d, StandPoint(*d), d->floorIndex);
                return goal_;
            }
            continue;
        }
        {
            // In front of the door, on the side the bot can reach.
            const Vec2 c = StandPoint(*d);
            // Four points are tried, 0.8 units from the door along its own axes. An unrotated door
            // at (10, 5) gives (10.8, 5), (9.2, 5), (10, 5.8) and (10, 4.2). The nearest reachable
            // one wins, which puts the bot on its own side of the wall.
            const Vec2 right = d->transform().right() * 0.8f;
            const Vec2 up = d->transform().up() * 0.8f;
            bool found = false;
            Vec2 at;
            for (const Vec2 side : {c + right, c - right, c + up, c - up}) {
                if ((!found || (side - me).SqrLength() < (at - me).SqrLength()) &&
                    Reachable(me, side, floor)) {
                    at = side;
                    found = true;
                }
            }
            if (found) {
                SetTarget(Goal::UnlockDoor, d, at, floor);
                return goal_;
            }
        }
    }
    for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
        auto* i = dynamic_cast<items::ItemObjectBase*>(r.Get());
        if (i == nullptr || i->ownerID() != -1 || i->consumed() || !Knows(*i) ||
            IsBlacklisted(i->ID()))
            continue;
        // A key is worth fetching only while some door still requires it. The door itself need not
        // be known to the bot; knowing the key is enough.
        bool opensSomething = false;
        for (const Ref<props::Door>& dr : wm->doorList) {
            const props::Door* d = dr.Get();
            if (d != nullptr && d->requiresItem() && IsKeyFor(*i, *d))
                opensSomething = true;
        }
        if (!opensSomething)
            continue;
        if (i->floorIndex == floor ? Reachable(me, StandPoint(*i), floor)
                                   : StairsToward(floor, i->floorIndex) != nullptr) {
            SetTarget(Goal::FetchKey, i, StandPoint(*i), i->floorIndex);
            return goal_;
        }
    }

    if (ChooseExplore())
        return goal_;
    goal_ = Goal::None;
    target_.valid = false;
    return goal_;
}

bool BotController::ChooseHide() {
    world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr)
        return false;
    const Vec2 me = Position();
    const int floor = Floor();
    props::HidingSpot* best = nullptr;
    float bestD = 1e9f;
    for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
        auto* h = dynamic_cast<props::HidingSpot*>(r.Get());
        if (h == nullptr || h->occupied || h->floorIndex != floor || !Knows(*h) ||
            IsBlacklisted(h->ID()))
            continue;
        const Vec2 at = StandPoint(*h);
        const float mine = (at - me).Length();
        // Both distances are straight lines. For a spot 3 units from the bot the monster must be
        // more than 4.5 from it: at 4 the spot is refused, at 5 it is taken. Spots 6 units away or
        // more are not considered.
        const float theirs = (at - threatPosition_).Length();
        // Only a spot the bot reaches well before the monster does.
        if (mine < 6.0f && mine + 1.5f < theirs && mine < bestD && Reachable(me, at, floor)) {
            bestD = mine;
            best = h;
        }
    }
    if (best == nullptr)
        return false;
    SetTarget(Goal::Hide, best, StandPoint(*best), floor);
    return true;
}

bool BotController::ChooseFlee() {
    const Vec2 me = Position();
    const int floor = Floor();
    // The flight point is kept until the bot is within one unit of it or something sets
    // replanTimer_ to zero between thinks, as CheckStuck does. Think renews the timer in the same
    // pass in which it runs out, so the passing of time alone does not change the point.
    if (goal_ == Goal::Flee && target_.valid && (target_.position - me).Length() > 1.0f &&
        replanTimer_ > 0.0f)
        return true;
    const Vec2 away = (me - threatPosition_).Normalized();
    Vec2 best;
    int bestFloor = floor;
    float bestScore = -1e9f;
    bool found = false;
    // Stairs the monster is not standing by break the chase.
    for (int i : knownStairs_) {
        const GameObject* s = stairs_[static_cast<std::size_t>(i)].Get();
        const auto* p = s != nullptr ? s->GetComponent<world::Portal>() : nullptr;
        if (p == nullptr || p->currentFloor != floor)
            continue;
        const Vec2 at = PositionOf(*s);
        const float mine = (at - me).Length();
        const float theirs = (at - threatPosition_).Length();
        if (mine + 1.0f < theirs && mine < 10.0f && Reachable(me, at, floor)) {
            // The bonus of 4 favours stairs over open floor. Stairs 5 units from the bot and 8
            // from the monster score 4 + 8 - 5 = 7, which a point on this floor must beat.
            const float score = 4.0f + theirs - mine;
            if (score > bestScore) {
                bestScore = score;
                best = at;
                bestFloor = p->targetFloor;
                found = true;
            }
        }
    }
    // Away from the floor's outer walls: a corner is where the chase ends.
    Vec2 low{-1e9f, -1e9f};
    Vec2 high{1e9f, 1e9f};
    if (const world::WorldManager* wm = world::WorldManager::instance) {
        const int pos = FloorOrder(floor);
        if (pos >= 0) {
            const world::Floor& f = wm->floors[static_cast<std::size_t>(pos)];
            low = f.center() - f.floorSize * 0.5f;
            high = f.center() + f.floorSize * 0.5f;
        }
    }
    // Gives 0 for a point at least 3 units inside the outer edges and rises to 3 at the edge
    // itself. When the floor is not found, the bounds stay so wide that the result is 0.
    auto cornered = [&](Vec2 at) {
        const float room = std::min({at.x - low.x, high.x - at.x, at.y - low.y, high.y - at.y});
        return std::max(0.0f, 3.0f - room);
    };
    std::uniform_real_distribution<float> angle(-70.0f, 70.0f);
    std::uniform_real_distribution<float> dist(4.0f, 9.0f);
    // Eight random points in a fan of 70 degrees to either side of straight away from the monster,
    // 4 to 9 units off. The spread gives the bot a chance when the direct line is walled off.
    for (int k = 0; k < 8; ++k) {
        const float a = angle(rng_) * DEG2RAD;
        const Vec2 dir{away.x * std::cos(a) - away.y * std::sin(a),
                       away.x * std::sin(a) + away.y * std::cos(a)};
        const Vec2 at = me + dir * dist(rng_);
        if (!Reachable(me, at, floor))
            continue;
        // Distance from the monster counts fully, the bot's own walk only a little, nearness to
        // the outer edge doubly. A point 10 from the monster, 5 from the bot and 1 from the edge
        // scores 10 - 1.5 - 4 = 4.5.
        const float score =
            (at - threatPosition_).Length() - 0.3f * (at - me).Length() - 2.0f * cornered(at);
        if (score > bestScore) {
            bestScore = score;
            best = at;
            bestFloor = floor;
            found = true;
        }
    }
    // With no candidate left the bot heads three units straight away. Reachable is not asked for
    // this point, so planning may fail, and Think then clears the target.
    if (!found)
        best = me + away * 3.0f;
    // By stairs the flight goes on upstairs or down: the target floor is theirs.
    SetTarget(Goal::Flee, nullptr, best, bestFloor);
    // SetTarget leaves the timer alone when it takes the point for the old one. Setting it here
    // makes Think plan in the same pass in either case.
    replanTimer_ = 0.0f;
    return true;
}

bool BotController::ChooseExplore() {
    world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr)
        return false;
    const Vec2 me = Position();
    const int floor = Floor();
    // The target is held until the bot is within CELL_SEEN of it, the distance at which
    // LearnVisible ticks the cell off, so the next choice finds it marked already. A target on
    // another floor is held all the way to the stairs.
    if (goal_ == Goal::Explore && target_.valid &&
        (target_.floor != floor || (target_.position - me).Length() > CELL_SEEN))
        return true;
    const int pos = FloorOrder(floor);
    if (pos >= 0 && static_cast<std::size_t>(pos) < visited_.size()) {
        const world::Floor& f = wm->floors[static_cast<std::size_t>(pos)];
        const Vec2 origin = f.center() - f.floorSize * 0.5f;
        const int w = std::max(1, static_cast<int>(std::ceil(f.floorSize.x / CELL)));
        std::vector<std::uint8_t>& cells = visited_[static_cast<std::size_t>(pos)];
        std::uniform_real_distribution<float> jitter(0.0f, 2.0f);
        int bestCell = -1;
        Vec2 best;
        float bestD = 1e9f;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] != 0 || IsBlacklisted(-1 - static_cast<int>(i)))
                continue;
            const Vec2 c = CellCentre(origin, i, w);
            // Up to 2 units of chance are added so that bots do not all sweep a floor in the same
            // order. A cell 4 away that draws 1.5 counts as 5.5 and loses to one 5 away that draws
            // 0.2.
            const float d = (c - me).Length() + jitter(rng_);
            if (d >= bestD)
                continue;
            // Asked only for a cell that beats the best so far, which saves many look-ups. The
            // mark below takes the cell out of the choice, since only cells at 0 are considered.
            if (!Reachable(me, c, floor)) {
                // Walls or a locked door: nothing to explore there for now.
                cells[i] = 2;
                continue;
            }
            bestD = d;
            best = c;
            bestCell = static_cast<int>(i);
        }
        if (bestCell >= 0) {
            SetTarget(Goal::Explore, nullptr, best, floor);
            return true;
        }
        // Cells closed off by a door that opened since are worth another look.
        for (std::uint8_t& cell : cells) {
            if (cell == 2)
                cell = 3;
        }
    }
    // This floor is done: another floor with cells left, by the stairs.
    for (std::size_t p = 0; p < visited_.size(); ++p) {
        // Only cells still at 0 make another floor worth the walk; seen cells and those marked as
        // closed off do not.
        const bool left = std::any_of(visited_[p].begin(), visited_[p].end(),
                                      [](std::uint8_t v) { return v == 0; });
        const int other = wm->floors[p].index;
        if (!left || other == floor)
            continue;
        if (const GameObject* s = StairsToward(floor, other)) {
            // The stairs are the way: the cells to look at lie on the other floor.
            SetTarget(Goal::Explore, nullptr, PositionOf(*s), other);
            return true;
        }
    }
    // Nothing left: everything is worth another look.
    for (std::vector<std::uint8_t>& cells : visited_) {
        for (std::uint8_t& cell : cells)
            cell = cell == 1 ? 0 : cell;
    }
    // The seen cells are open again at this point, but no target is set. Decide settles for no
    // goal in this think, and the next one can explore them afresh.
    return false;
}

bool BotController::PlanTo(Vec2 at, int floor) {
    PathfindingSystem* ps = paths != nullptr ? paths : PathfindingSystem::Active();
    const int here = Floor();
    // Noted even when planning fails. Think compares it with the present floor to see that the bot
    // has changed floors and that its waypoints no longer apply.
    plannedFloor_ = here;
    Vec2 goalPoint = at;
    if (floor != here) {
        const GameObject* s = StairsToward(here, floor);
        if (s == nullptr)
            return false;
        // The route covers this floor only and ends at the next stairs. After the change of floor
        // Think plans the following stage from there.
        goalPoint = PositionOf(*s);
    }
    const int g = GraphOf(here);
    if (ps == nullptr || g < 0)
        return false;
    // Restricts the search to this floor's graph, so that nodes of another floor's grid cannot be
    // picked: graph 2 gives the mask 4.
    const std::uint32_t mask = 1u << static_cast<unsigned>(g);
    std::vector<Vec2> tail{goalPoint};
    if (!ps->FindPath(Vec3(Position()), Vec3(goalPoint), mask, path_)) {
        // The open exit's doorway is not marked walkable on the grid: walk up to the door on
        // the grid, then straight through it.
        if (goal_ != Goal::Escape || floor != here || !exitDoor_)
            return false;
        const Vec2 door = exitDoor_->transform().position().XY();
        // The point in front lies on the far side of the door from the exit. With the exit at (0,
        // 10) and the door at (0, 8), the direction is (0, -1) and front is (0, 7.1), and the
        // route ends with front, door and exit in a straight line.
        const Vec2 front = door + (door - goalPoint).Normalized() * 0.9f;
        if (!ps->FindPath(Vec3(Position()), Vec3(front), mask, path_))
            return false;
        tail = {front, door, goalPoint};
    }
    // Exploring, a way through a place the bot got stuck at is no way (there are other places
    // to look at).
    for (const Vec3& p : path_.vectorPath) {
        if (goal_ != Goal::Explore)
            break;
        for (const std::pair<Vec2, float>& b : blocked_) {
            // A path point less than 0.45 units from a place still marked as blocked spoils the
            // route. Points within 0.3 of the bot are exempt, or a bot standing at such a place
            // could find no way out of it.
            if (b.second > clock_ && (p.XY() - b.first).SqrLength() < 0.45f * 0.45f &&
                (p.XY() - Position()).SqrLength() > 0.3f * 0.3f)
                return false;
        }
    }
    // The old route is replaced only now. The failing returns above leave it in place, and Think
    // clears the target so that Steer does not go on following it.
    waypoints_.clear();
    for (const Vec3& p : path_.vectorPath)
        waypoints_.push_back(p.XY());
    // The last point is the object itself (the path ends on the nearest free cell).
    waypoints_.insert(waypoints_.end(), tail.begin(), tail.end());
    // Skips the first point, which belongs to the start of the path. Heading for it could turn the
    // bot back a little after each new plan.
    nextWaypoint_ = waypoints_.size() > 1 ? 1 : 0;
    return true;
}

// ---- acting and steering ----

void BotController::TapKey(Key k) {
    // A tap during the cooldown is dropped, not kept for later. Act simply asks again in the next
    // frame if the need is still there.
    if (keyCooldown_ > 0.0f)
        return;
    keyCooldown_ = KEY_COOLDOWN;
    keys_.PressKey(k);
    keys_.ReleaseKey(k);
    // The key went down this frame and is already up again: a tap.
}

void BotController::HoldInteract(bool hold) {
    // The key is touched only on a change, so callers may repeat the same wish each frame.
    // holdingE_ also makes Steer stand still, because work that needs a held key is done on the
    // spot.
    if (hold && !holdingE_)
        keys_.PressKey(InteractKey());
    else if (!hold && holdingE_)
        keys_.ReleaseKey(InteractKey());
    holdingE_ = hold;
}

void BotController::Act(float dt) {
    player::PlayerCharacter& c = *character_.Get();
    InteractiveObjectBase* sel = c.currentNearbyObject();
    InteractiveObjectBase* want = target_.object.Get();
    // The target is within reach: stand still and use it.
    atTarget_ = want != nullptr && sel == want;

    // Flashlight and sneak, as a person would use them.
    const bool wantLight =
        !alarmed_ && c.mHideID < 0 && c.flashlightAmount > c.data.flashlightAmount * 0.3f;
    // One cooldown serves both toggles, and wish and state are compared anew each frame: if the
    // light was just switched, sneaking follows 0.6 s later at the earliest. The light is wanted
    // only above 30 percent of the amount in data, so with 100 there it goes off at 30.
    toggleCooldown_ -= dt;
    if (wantLight != c.isFlashlightOn && toggleCooldown_ <= 0.0f) {
        c.ToggleFlashlight();
        toggleCooldown_ = KEY_COOLDOWN;
    }
    // The bot sneaks for ten seconds after its last notice, once the alarm is over. The last test
    // rules out sneaking in its first ten seconds, whatever lastNoticed_ starts with.
    const bool wantSneak = !alarmed_ && clock_ - lastNoticed_ < 10.0f && clock_ > 10.0f;
    if (wantSneak != c.isSneaking && toggleCooldown_ <= 0.0f) {
        c.ToggleSneak();
        toggleCooldown_ = KEY_COOLDOWN;
    }

    if (c.mHideID >= 0) {
        // Come out once the monster has been gone a while, or has stayed about too long and
        // is not right outside: release, then hold again.
        const bool patient = hiddenSince_ >= 0.0f && clock_ - hiddenSince_ > HIDE_PATIENCE &&
                             !(threatSeen_ && (threatPosition_ - Position()).Length() < 1.5f);
        const bool calm = patient || (!alarmed_ && clock_ - lastNoticed_ > HIDE_CALM);
        // Entered once per stay: the key goes down in this same frame, and holdingE_ is true from
        // then on.
        if (patient && !holdingE_)
            // Not straight back into the same spot.
            blacklist_.emplace_back(c.mHideID, clock_ + BLACKLIST_SECONDS);
        if (!calm) {
            // The key may still be down from getting in. Letting go here makes the later hold a
            // fresh press.
            HoldInteract(false);
        } else if (!holdingE_) {
            HoldInteract(true);
        }
        return;
    }
    if (sel == nullptr) {
        HoldInteract(false);
        return;
    }
    const bool onTarget = want != nullptr && sel == want;
    // Generators and hiding spots are worked by holding the key, the other objects by taps. The
    // hold is tied to both target and goal, so merely passing one of them does nothing.
    switch (sel->objectType) {
        case InteractiveObjectType::Generator:
            HoldInteract(onTarget && goal_ == Goal::Repair);
            return;
        case InteractiveObjectType::HidingSpot:
            HoldInteract(onTarget && goal_ == Goal::Hide);
            return;
        default:
            break;
    }
    HoldInteract(false);
    if (auto* door = dynamic_cast<props::Door*>(sel)) {
        // Open closed doors in the way; a locked one only with its key.
        const bool closed = !door->isOpen() && !door->isDestroyed();
        // The exit door is left out even when the bot carries what it requires. Leaving is a
        // matter of the Escape goal, which waits until that door is open.
        const bool exitDoor = dynamic_cast<props::ExitDoor*>(door) != nullptr;
        if (closed && !exitDoor &&
            (!door->requiresItem() || KeySlot(door->requiredItemName(), door->uniqueItemID()) >= 0))
            TapKey(InteractKey());
        return;
    }
    if (auto* item = dynamic_cast<items::ItemObjectBase*>(sel)) {
        // The bot's target and medkits are taken whenever they are in reach. Other items are
        // picked up only while more than one place is free: with an INVENTORY_SIZE of 4, the bot
        // stops at three items and keeps the last place for something it needs.
        const bool wanted = onTarget || IsMedkit(*item) ||
                            (goal_ != Goal::Flee &&
                             c.inventoryList.size() + 1 <
                                 static_cast<std::size_t>(player::PlayerCharacter::INVENTORY_SIZE));
        if (item->ownerID() == -1 && wanted)
            TapKey(InteractKey());
        return;
    }
    if (dynamic_cast<props::Vaultable*>(sel) != nullptr) {
        // Over the obstacle when it stands between the bot and where it flees to.
        if (goal_ == Goal::Flee && !c.isVaulting)
            TapKey(InteractKey());
    }
}

void BotController::Steer(float dt) {
    player::PlayerCharacter& c = *character_.Get();
    // Starting from no movement means that each early return below stands still. The order of the
    // checks is their rank: working or hiding, stepping off stairs, wandering, then the route.
    input_.movement = Vec2::Zero();
    if (holdingE_ || c.mHideID >= 0 || atTarget_)
        return;
    if (stepOffTimer_ > 0.0f) {
        stepOffTimer_ -= dt;
        const Vec2 d = stepOff_ - Position();
        if (d.Length() < 0.15f || stepOffTimer_ <= 0.0f) {
            // Off the trigger: back onto the stairs by a fresh plan.
            stepOffTimer_ = 0.0f;
            replanTimer_ = 0.0f;
            return;
        }
        input_.movement = d.Normalized();
        input_.facing = Facing(d);
        return;
    }
    if (wanderTimer_ > 0.0f) {
        wanderTimer_ -= dt;
        input_.movement = wanderDirection_;
        input_.facing = Facing(wanderDirection_);
        return;
    }
    if (!target_.valid || waypoints_.empty())
        return;
    const Vec2 me = Position();
    // Several points may be passed in one frame, so closely set waypoints do not hold the bot up.
    while (nextWaypoint_ < waypoints_.size() &&
           (waypoints_[nextWaypoint_] - me).Length() < WAYPOINT_REACH)
        ++nextWaypoint_;
    if (nextWaypoint_ >= waypoints_.size()) {
        // Arrived: an explore or flee point is done; objects wait for the sensor.
        if ((goal_ == Goal::Explore && target_.floor == Floor()) || goal_ == Goal::Flee)
            target_.valid = false;
        // At the stairs but still on this floor (it stood on them when it came): step off
        // their trigger and on again.
        if (target_.valid && target_.floor != Floor() && plannedFloor_ == Floor()) {
            // Points from the end of the route back to the point before it, which is the way the
            // bot came. With a single waypoint it falls back to straight down.
            const Vec2 back = waypoints_.size() >= 2
                                  ? waypoints_[waypoints_.size() - 2] - waypoints_.back()
                                  : Vec2{0.0f, -1.0f};
            StepOffStairs(waypoints_.back(), back);
        }
        return;
    }
    Vec2 d = waypoints_[nextWaypoint_] - me;
    const float len = d.Length();
    if (len < 1e-4f)
        return;
    d = d / len;
    if (unstickTimer_ > 0.0f) {
        // Around what blocks the way (a door leaf, another survivor): step aside a moment.
        unstickTimer_ -= dt;
        // The sideways part outweighs the forward part. Heading (1, 0) with side 1 gives (0.3, 1),
        // about (0.29, 0.96) once normalised; side -1 gives the mirror image.
        d = (d * 0.3f + Vec2{-d.y, d.x} * unstickSide_).Normalized();
    }
    input_.movement = d;
    input_.facing = Facing(d);
}

void BotController::CheckStuck(float dt) {
    stuckTimer_ += dt;
    const bool moving = input_.movement.SqrLength() > 0.0f;
    const float toGo = target_.valid ? (target_.position - Position()).Length() : 0.0f;
    // Progress is getting nearer the target (or moving at all, when fleeing).
    if (!moving || !target_.valid || toGo < bestToGo_ - 0.5f) {
        // A bot that is not moving is not stuck, so repairing and hiding reset the count. A moving
        // one must come more than half a unit nearer than its best so far: from 8.0, reaching 7.6
        // does not count but 7.4 does. Comparing with the best distance gives no credit for
        // walking to and fro.
        bestToGo_ = toGo;
        stuckTimer_ = 0.0f;
        stuckCount_ = 0;
        return;
    }
    if (stuckTimer_ < 3.0f)
        return;
    stuckTimer_ = 0.0f;
    // Without progress the steps follow every 3 s. The first brings a side step and a new plan,
    // the second at 6 s also marks the place as blocked if no door is near, and the third at 9 s
    // gives the target up.
    ++stuckCount_;
    // A closed door or a body in the way: try the door, step aside, plan again, then give
    // the target up.
    const auto* door = dynamic_cast<props::Door*>(character_.Get()->currentNearbyObject());
    if (door != nullptr && !door->isOpen())
        TapKey(InteractKey());
    replanTimer_ = 0.0f;
    if (stuckCount_ >= 2 && door == nullptr) {
        // Where it tried to go is too narrow for the body, whatever the grid says.
        blocked_.emplace_back(Position() + input_.movement * 0.4f, clock_ + 20.0f);
        // Entries lapse by the clock but stay in the list, so its length is held at 32 by dropping
        // the oldest.
        if (blocked_.size() > 32)
            blocked_.erase(blocked_.begin());
    }
    unstickTimer_ = 0.7f;
    // The side is drawn by chance each time, so a wrong first guess, or two bots face to face, can
    // sort itself out on a later try.
    unstickSide_ = std::uniform_int_distribution<int>(0, 1)(rng_) == 0 ? -1.0f : 1.0f;
    if (stuckCount_ >= 3) {
        stuckCount_ = 0;
        if (InteractiveObjectBase* o = target_.object.Get())
            blacklist_.emplace_back(o->ID(), clock_ + BLACKLIST_SECONDS);
        if (goal_ == Goal::Explore)
            MarkExplored(target_.position);
        target_.valid = false;
        goal_ = Goal::None;
    }
}

void BotController::StepOffStairs(Vec2 stairs, Vec2 preferred) {
    // Far enough that the body leaves the stairs' trigger (1.6 units square) whole.
    constexpr float OFF = 1.6f;
    const Vec2 me = Position();
    const int floor = Floor();
    std::vector<Vec2> ways;
    // The first way that passes the tests below wins, so the preferred one is tried before the
    // four straight and four slanting ones. A vector of almost no length is left out because it
    // has no direction.
    if (preferred.SqrLength() > 1e-6f)
        ways.push_back(preferred.Normalized());
    for (const Vec2 d : {Vec2{0.0f, -1.0f}, Vec2{0.0f, 1.0f}, Vec2{-1.0f, 0.0f}, Vec2{1.0f, 0.0f},
                         Vec2{0.7071f, -0.7071f}, Vec2{-0.7071f, -0.7071f}, Vec2{0.7071f, 0.7071f},
                         Vec2{-0.7071f, 0.7071f}})
        ways.push_back(d);
    const std::uint32_t mask =
        (1u << world::WorldLayers::OBSTACLE) | (1u << world::WorldLayers::DOOR);
    Physics2D& physics = Physics2D::Of(gameObject().application());
    for (const Vec2 d : ways) {
        const Vec2 at = stairs + d * OFF;
        // Walked to in a straight line: nothing solid on the way (with the body's width).
        const Vec2 side = Vec2{-d.y, d.x} * 0.25f;
        // Three parallel lines are cast, one down the middle and one 0.25 to either side, and each
        // runs 0.3 past the point. This makes room for the body and not just for its centre.
        const Vec2 reach = at + d * 0.3f;
        if (!Reachable(me, at, floor) || physics.Linecast(me, reach, mask) ||
            physics.Linecast(me + side, reach + side, mask) ||
            physics.Linecast(me - side, reach - side, mask))
            continue;
        stepOff_ = at;
        // A limit for the walk there. Steer ends it after 3 s even if the point was not reached,
        // and has the way back to the stairs planned again.
        stepOffTimer_ = 3.0f;
        return;
    }
    // Nowhere in the open: any way out.
    wanderDirection_ = ways.front();
    wanderTimer_ = 1.2f;
    replanTimer_ = 0.0f;
}

void BotController::MarkExplored(Vec2 at) {
    const world::WorldManager* wm = world::WorldManager::instance;
    // The grid used is that of the floor the bot is on now, so the point has to lie on this floor
    // as well.
    const int pos = FloorOrder(Floor());
    if (wm == nullptr || pos < 0 || static_cast<std::size_t>(pos) >= visited_.size())
        return;
    const world::Floor& f = wm->floors[static_cast<std::size_t>(pos)];
    const Vec2 rel = at - (f.center() - f.floorSize * 0.5f);
    const int w = std::max(1, static_cast<int>(std::ceil(f.floorSize.x / CELL)));
    // With a width of 7, a point 8 right and 4 up from the corner gives x 2, y 1 and cell 9, the
    // reverse of CellCentre. An x beyond the width must be refused here, or it would slip into the
    // next row; a y too large is caught by the size test at the end.
    const int x = static_cast<int>(rel.x / CELL);
    const int y = static_cast<int>(rel.y / CELL);
    if (x < 0 || y < 0 || x >= w)
        return;
    const std::size_t i =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    if (i < visited_[static_cast<std::size_t>(pos)].size())
        visited_[static_cast<std::size_t>(pos)][i] = 1;
}

}  // namespace hf::ai::bots
