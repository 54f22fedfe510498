/*
 * Plays one match of bot survivors to its end in an application built for that match alone. Build
 * wires the world manager and the loader, and the callbacks it installs write into Arena fields
 * that Play reads between frames. Play runs frames until the world is loaded, notes the map's
 * objects, spawns the bots, then steps the match until it is won, lost or out of time. That order
 * matters: the inventory needs the loaded world and has to be taken before bots can change it.
 * Record reads live objects, so it runs before the Arena is destroyed.
 */
#include "game/ai/bots/BotMatch.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsGridCollision.h"

#include "game/ai/Enemy.h"
#include "game/ai/bots/BotController.h"
#include "game/core/Engine.h"
#include "game/input/InputManager.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/props/ExitDoor.h"
#include "game/props/Generator.h"
#include "game/props/HidingSpot.h"
#include "game/props/Note.h"
#include "game/props/Vent.h"
#include "game/session/GameModeClassic.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"
#include "game/world/WorldScene.h"

namespace hf::ai::bots {

namespace {

constexpr const char* CHARACTER_TEMPLATE = "PlayerCharacter";
// Frames the world may take to load.
constexpr int LOAD_FRAMES = 3000;
// Match seconds the characters may take to report ready.
constexpr float READY_SECONDS = 10.0f;

// FNV-1a over the bytes of the values fed to it.
class StateHash {
public:
    // The xor comes before the multiplication, so the order of the bytes counts: the same values
    // fed in another order give another hash. The bytes are taken as they lie in memory, so hashes
    // compare only between machines of the same byte order.
    void Add(const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 1099511628211ull;
        }
    }
    // A float goes in by its bit pattern, so even the smallest drift between two runs changes the
    // hash, and 0.0 and -0.0 count as different.
    void Add(float v) { Add(&v, sizeof v); }
    void Add(int v) { Add(&v, sizeof v); }
    void Add(bool v) { Add(static_cast<int>(v)); }
    void Add(Vec2 v) {
        Add(v.x);
        Add(v.y);
    }
    std::uint64_t Value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

// The objects a survivor has a reason to walk up to.
bool WorthReaching(const interaction::InteractiveObjectBase& o) {
    if (dynamic_cast<const props::Generator*>(&o) != nullptr ||
        dynamic_cast<const items::ItemObjectBase*>(&o) != nullptr ||
        dynamic_cast<const props::Note*>(&o) != nullptr ||
        dynamic_cast<const props::HidingSpot*>(&o) != nullptr ||
        dynamic_cast<const props::Vent*>(&o) != nullptr ||
        dynamic_cast<const props::ExitDoor*>(&o) != nullptr)
        return true;
    // An ordinary door is only passed through; it counts as a goal when it asks for an item.
    const auto* door = dynamic_cast<const props::Door*>(&o);
    return door != nullptr && door->requiresItem();
}

// Everything of one match, destroyed in a safe order: the objects first, then the services
// they use.
class Arena {
public:
    // The options and templates are kept by reference and must outlive the Arena. Frame time and
    // physics step are the same value with at most one step a frame, so the simulation advances by
    // match time and not by the wall clock.
    Arena(const BotMatchOptions& options, TemplateLibrary& templates)
        : options_(options),
          templates_(templates),
          session_(options.world->mapInfo.maxGenerators),
          app_(ApplicationOptions{.headless = true,
                                  .fixedFrameTime = options.frameTime,
                                  .fixedDeltaTime = options.frameTime,
                                  .maxFixedStepsPerFrame = 1}) {
        // The tester is handed over as a raw pointer, so collision_ has to live as long as paths_
        // may use it. Declaring collision_ before paths_ and resetting it after paths_ in the
        // destructor both keep that order.
        paths_ = std::make_unique<PathfindingSystem>();
        collision_ = std::make_unique<PhysicsGridCollision>(Physics2D::Of(app_));
        paths_->SetCollisionTester(collision_.get());
    }
    // The subscriptions go first because their handlers capture this and would otherwise still
    // write into the Arena while its objects are torn down.
    ~Arena() {
        subs_.Clear();
        // Walks a copy of the object list, so destroying objects cannot disturb the loop. Only
        // objects without a parent are destroyed directly; the others belong to a hierarchy below
        // one of them.
        for (GameObject* go : std::vector<GameObject*>(app_.AllObjects())) {
            if (go->transform().parent() == nullptr)
                Destroy(*go);
        }
        // Carries out the pending destructions now, while paths_ and collision_ still exist for
        // components that hold pointers to them.
        app_.FlushDestroyed();
        // These three are static and outlive the Arena, so they are put back here; otherwise the
        // next match in the process would start with this one's player, flag and callback.
        world::WorldManager::myPlayer.Reset();
        core::Engine::inGame = false;
        session::SessionBase::sendEndSession = nullptr;
        paths_.reset();
        collision_.reset();
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    BotMatchResult Play();

private:
    void Build();
    void SpawnBots();
    void Frame();
    // Notes the generators and the objects worth reaching as the match starts.
    void TakeInventory();
    void Record(BotMatchResult& r);
    void RecordPlans(BotMatchResult& r) const;
    std::uint64_t HashWorld() const;

    const BotMatchOptions& options_;
    TemplateLibrary& templates_;
    // Declared before app_ and therefore destroyed after it, since the characters living in app_
    // point to this session.
    session::GameModeClassic session_;
    Application app_;
    std::unique_ptr<PhysicsGridCollision> collision_;
    std::unique_ptr<PathfindingSystem> paths_;
    Ref<world::WorldManager> manager_;
    // SpawnBots adds to characters_ and bots_ together, so the same index means the same survivor
    // in both.
    std::vector<Ref<player::PlayerCharacter>> characters_;
    std::vector<Ref<BotController>> bots_;
    std::vector<DeathPlace> deaths_;
    std::vector<GeneratorOutcome> generators_;
    // Runs parallel to generators_: entry i here is the live object behind outcome i there. Add to
    // both or to neither.
    std::vector<Ref<props::Generator>> generatorRefs_;
    std::vector<ObjectOutcome> objects_;
    std::set<int> exits_;
    SubscriptionSet subs_;
    bool loaded_ = false;
    std::string error_;
    // Advances only once the session has started; time spent loading or waiting for the characters
    // is not in it.
    float matchClock_ = 0.0f;
    bool started_ = false;
    std::int64_t frames_ = 0;
};

// Sets up the scene, the manager's network hooks, the event handlers and the loader, but loads
// nothing itself: the loading happens in the frames Play runs afterwards.
void Arena::Build() {
    world::RegisterWorldComponents();
    world::RegisterWorldScene(app_);
    GameObject& root = GameObject::Create("Game");
    GameObject& managerObj = GameObject::Create("World Manager", &root.transform());
    auto& spawner = managerObj.AddComponent<world::PlayerSpawner>();
    auto& manager = managerObj.AddComponent<world::WorldManager>();
    manager_.Reset(&manager);
    manager.playerSpawner = spawner;
    // An offline room of bots: this peer is the master and owns everything.
    manager.net.isMasterClient = [] { return true; };
    manager.net.versusMode = [] { return false; };
    // The survivors are spawned once the world stands (one per bot, see SpawnBots).
    manager.net.instantiate = [](const std::string&, Vec3, float, int, const protocol::ValueList&) {
    };
    // Room objects are created only when monsters are released and the prefab has a template;
    // other requests are dropped without an error. The first data value, if it is an int32, is
    // taken as the floor number.
    manager.net.instantiateRoomObject = [this](const std::string& prefab, Vec3 p, float rot, int,
                                               const protocol::ValueList& data) {
        if (!options_.releaseMonsters || !templates_.Contains(prefab))
            return;
        GameObject& go = templates_.Instantiate(prefab, p, rot);
        if (!data.empty()) {
            if (const auto* f = std::get_if<int32_t>(&data[0])) {
                if (auto* we = go.GetComponent<world::WorldEntity>())
                    we->SetFloorNo(*f);
            }
        }
    };
    manager.leaveRoom = [] {};
    // A constant index keeps chance out of this choice; the bots' own places are drawn from the
    // seed in SpawnBots.
    manager.pickSpawnIndex = [](std::size_t) { return std::size_t{0}; };

    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [this](const mapdata::World&) { loaded_ = true; });
    // An empty message is replaced because Play takes an empty error_ to mean that nothing has
    // failed.
    subs_ += world::WorldLoader::onLoadWorldError.Subscribe(
        [this](const std::string& e) { error_ = e.empty() ? "the map did not load" : e; });
    // The clock moves on after each frame has run, so a death raised inside a frame carries the
    // time at which that frame began. In the frame that takes the clock from 2.0 to 2.033 a death
    // is noted at 2.0.
    subs_ += player::PlayerCharacter::onDeath.Subscribe([this](player::PlayerCharacter* p) {
        deaths_.push_back({p->floorIndex, p->transform().position().XY(), matchClock_});
    });

    GameObject& loaderObj = GameObject::Create("World Loader", &root.transform());
    // The loader is filled in while its object is inactive and switched on last, so that it does
    // not start with some of its fields unset.
    loaderObj.SetActive(false);
    auto& loader = loaderObj.AddComponent<world::WorldLoader>();
    std::shared_ptr<const mapdata::World> w = options_.world;
    loader.templates = &templates_;
    loader.pathfinding = paths_.get();
    // The whole world in one frame: the match does not depend on how fast this machine is.
    loader.frameBudgetSeconds = 1e9;
    loader.getStats = [](const std::function<void()>& next) { next(); };
    // Captures the shared pointer by value, which keeps the map alive for as long as the loader
    // holds this callback.
    loader.sessionWorld = [w] { return w; };
    loader.hasSessionOptions = [] { return true; };
    loader.worldManager = manager;
    loaderObj.SetActive(true);
}

// Needs the loaded world: it switches on the floors, starts the session's bookkeeping and places
// one character with a BotController per requested bot. A character that cannot be made is left
// out, so characters_ may end up shorter than options_.bots.
void Arena::SpawnBots() {
    world::WorldManager& wm = *manager_.Get();
    // Every floor stays live: the bots play on all of them at once.
    for (world::Floor& f : wm.floors) {
        if (GameObject* go = f.floorTransform.Get())
            go->SetActive(true);
    }
    // Looks the generators up anew at each call through manager_; if the manager is gone the list
    // is empty. The pointers returned lead into live generators and are valid only as long as
    // those are.
    session_.findGenerators = [this] {
        std::vector<Event<>*> out;
        if (world::WorldManager* m = manager_.Get()) {
            for (const Ref<interaction::ExecutableBase>& r : m->allProps) {
                if (auto* g = dynamic_cast<props::Generator*>(r.Get()))
                    out.push_back(&g->onComplete);
            }
        }
        return out;
    };
    session_.Initialize();
    std::vector<mapdata::PlayerSpawnPoint> spawns = options_.world->playerSpawnPoints;
    // The spawn order has a generator of its own, so it depends on the seed alone and not on how
    // many random numbers were drawn while loading. std::shuffle may order the same seed
    // differently under another standard library.
    std::mt19937 rng(options_.seed);
    std::shuffle(spawns.begin(), spawns.end(), rng);
    // Seeded before the first character is created, so that random draws made from spawning
    // onwards repeat with the seed.
    Random::InitState(options_.seed);
    for (int i = 0; i < options_.bots; ++i) {
        const mapdata::PlayerSpawnPoint& sp = spawns[static_cast<std::size_t>(i) % spawns.size()];
        // Bots sharing a point stand side by side.
        const std::size_t round = static_cast<std::size_t>(i) / spawns.size();
        // With 4 spawn points, bots 0 to 3 stand exactly on theirs; bot 5 gets point 5 % 4 = 1 in
        // round 5 / 4 = 1 and stands 0.6 units further along x.
        const float dx = 0.6f * static_cast<float>(round);
        GameObject& go =
            templates_.Instantiate(CHARACTER_TEMPLATE, {sp.position.x + dx, sp.position.y, 0}, 0);
        auto* c = go.GetComponent<player::PlayerCharacter>();
        if (c == nullptr)
            continue;
        go.SetName("Bot " + std::to_string(i + 1));
        c->floorIndex = sp.floor;
        c->sessionOverride = &session_;
        c->versusModeOverride = false;
        if (auto* we = go.GetComponent<world::WorldEntity>())
            we->SetFloorNo(sp.floor);
        auto& bot = go.AddComponent<BotController>();
        bot.skill = options_.skill;
        // Gives the bots of a match different seeds, and neighbouring match seeds different bots:
        // with seed 1, bot 0 gets 7920 and bot 1 gets 112649. The arithmetic is unsigned, so large
        // seeds simply wrap.
        bot.seed = options_.seed * 7919u + static_cast<std::uint32_t>(i) * 104729u + 1u;
        bot.paths = paths_.get();
        characters_.emplace_back(c);
        bots_.emplace_back(&bot);
    }
}

// Feeds the session, the characters, the enemies and then the generators and doors in list order,
// so a change in those orders alters the hash too. Only the fields added here can reveal that two
// runs have parted; add new state here if it should count.
std::uint64_t Arena::HashWorld() const {
    StateHash h;
    h.Add(session_.currentProgress);
    for (const Ref<player::PlayerCharacter>& r : characters_) {
        const player::PlayerCharacter* c = r.Get();
        if (c == nullptr)
            continue;
        h.Add(c->transform().position().XY());
        h.Add(c->hitpoints());
        h.Add(c->floorIndex);
        h.Add(c->isDead());
        h.Add(c->isEnd());
        h.Add(c->mHideID);
        h.Add(static_cast<int>(c->inventoryList.size()));
    }
    for (const Enemy* e : app_.FindObjectsOfType<Enemy>()) {
        h.Add(e->Position());
        h.Add(e->floorIndex());
        h.Add(static_cast<int>(e->currentState()));
    }
    if (const world::WorldManager* wm = manager_.Get()) {
        for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
            if (const auto* g = dynamic_cast<const props::Generator*>(r.Get()))
                h.Add(g->currentProgress);
            if (const auto* d = dynamic_cast<const props::Door*>(r.Get())) {
                h.Add(d->openState());
                h.Add(d->hp);
            }
        }
    }
    return h.Value();
}

// Notes every object's place as the match starts, so the report can still name an item that has
// since been picked up. The outcome flags stay false until Record sets them in its copies.
void Arena::TakeInventory() {
    const world::WorldManager* wm = manager_.Get();
    if (wm == nullptr)
        return;
    for (const Ref<interaction::ExecutableBase>& ref : wm->allProps) {
        auto* o = dynamic_cast<interaction::InteractiveObjectBase*>(ref.Get());
        // An empty reference also ends up here, because dynamic_cast of a null pointer gives null.
        if (o == nullptr)
            continue;
        const Vec2 at = o->transform().position().XY();
        // No else follows: a generator also passes WorthReaching and so appears in both lists,
        // once as repaired or not and once as reached or not.
        if (auto* g = dynamic_cast<props::Generator*>(o)) {
            generators_.push_back({o->ID(), o->floorIndex, at, false});
            generatorRefs_.emplace_back(g);
        }
        if (WorthReaching(*o))
            objects_.push_back({o->ID(), o->gameObject().name(), o->floorIndex, at, false});
        if (dynamic_cast<props::ExitDoor*>(o) != nullptr)
            exits_.insert(o->ID());
    }
}

void Arena::RecordPlans(BotMatchResult& r) const {
    const world::WorldManager* wm = manager_.Get();
    if (wm == nullptr || paths_ == nullptr)
        return;
    for (const world::Floor& f : wm->floors) {
        const std::string name = world::WorldLoader::GridName(f.index);
        for (int i = 0; i < paths_->GraphCount(); ++i) {
            const GridGraph& g = paths_->Graph(i);
            // A graph belongs to a floor by its name. It needs two cells each way because the step
            // below is measured between cells (0, 0) and (1, 1).
            if (g.name != name || g.Width() < 2 || g.Depth() < 2)
                continue;
            FloorPlan plan;
            plan.floor = f.index;
            plan.width = g.Width();
            plan.height = g.Depth();
            plan.origin = g.NodePosition(0, 0).XY();
            // One diagonal gives both steps: nodes at (10, 5) and (10.5, 4.5) make a step of (0.5,
            // -0.5). A negative y step means that rows run downwards in the world.
            plan.step = g.NodePosition(1, 1).XY() - plan.origin;
            plan.walkable.reserve(static_cast<std::size_t>(plan.width) *
                                  static_cast<std::size_t>(plan.height));
            for (int z = 0; z < plan.height; ++z) {
                for (int x = 0; x < plan.width; ++x)
                    plan.walkable.push_back(g.IsWalkable(x, z) ? 1 : 0);
            }
            r.plans.push_back(std::move(plan));
        }
    }
}

// Needs r.escaped to be set already, and the bots and generators to be alive still.
void Arena::Record(BotMatchResult& r) {
    std::set<int> reached;
    for (const Ref<BotController>& b : bots_) {
        if (const BotController* bot = b.Get())
            reached.insert(bot->reachedObjects().begin(), bot->reachedObjects().end());
    }
    r.generators = generators_;
    // A generator object that no longer exists counts as not repaired.
    for (std::size_t i = 0; i < r.generators.size(); ++i) {
        const props::Generator* g = generatorRefs_[i].Get();
        r.generators[i].repaired = g != nullptr && g->isComplete;
    }
    r.objects = objects_;
    for (ObjectOutcome& o : r.objects)
        o.reached = reached.count(o.id) != 0;
    // The exit is never selected (nobody acts on it): it was reached when someone got out.
    if (r.escaped > 0) {
        for (ObjectOutcome& o : r.objects) {
            // Marks every exit of the map, as nothing here tells which one was used.
            if (exits_.count(o.id) != 0)
                o.reached = true;
        }
    }
}

BotMatchResult Arena::Play() {
    BotMatchResult r;
    if (options_.bots < 1) {
        r.error = "at least one bot is needed";
        return r;
    }
    // The movement input is static, so a value left from before would carry over into this match.
    core::InputManager::movement = Vec2::Zero();
    Build();
    // Ends at whichever comes first: the world is loaded, the loader reports an error, or
    // LOAD_FRAMES frames have run.
    for (int i = 0; i < LOAD_FRAMES && !loaded_ && error_.empty(); ++i) {
        app_.RunFrame();
        ++frames_;
    }
    if (!loaded_) {
        r.error = error_.empty() ? "the map did not load in time" : error_;
        r.frames = frames_;
        return r;
    }
    TakeInventory();
    if (options_.recordPlans)
        RecordPlans(r);
    SpawnBots();
    if (characters_.empty()) {
        r.error = std::string("no template ") + CHARACTER_TEMPLATE;
        return r;
    }
    r.survivors = static_cast<int>(characters_.size());
    if (options_.onBotsSpawned) {
        std::vector<player::PlayerCharacter*> spawned;
        for (const Ref<player::PlayerCharacter>& c : characters_)
            spawned.push_back(c.Get());
        options_.onBotsSpawned(spawned);
    }
    float waited = 0.0f;
    float nextHash = 1.0f;
    while (true) {
        app_.RunFrame();
        ++frames_;
        const float dt = options_.frameTime;
        if (!started_) {
            waited += dt;
            // A character that has vanished counts as not ready, so the wait then ends in the
            // time-out below instead of a start with a survivor missing.
            const bool ready = std::all_of(characters_.begin(), characters_.end(),
                                           [](const Ref<player::PlayerCharacter>& c) {
                                               return c.Get() != nullptr && c.Get()->isReady();
                                           });
            if (ready) {
                // The master's start button.
                characters_.front().Get()->RPCStartSession();
                // Read back from the session instead of assumed: if the start did not take effect,
                // the next frame tries again until READY_SECONDS have passed.
                started_ = session_.hasStarted;
            }
            if (!started_ && waited > READY_SECONDS) {
                r.error = "the survivors never became ready";
                break;
            }
            // The frame that starts the match is not counted either; the clock first moves in the
            // frame after it.
            continue;
        }
        matchClock_ += dt;
        if (options_.onFrame) {
            std::vector<BotController*> bots;
            for (const Ref<BotController>& b : bots_)
                bots.push_back(b.Get());
            options_.onFrame(matchClock_, bots);
        }
        // The clock is a sum of float steps, so after 30 steps of 1/30 it may lie just below 1.0;
        // the tolerance keeps that hash from slipping to the next frame.
        if (options_.recordHashes && matchClock_ + 1e-4f >= nextHash) {
            nextHash += 1.0f;
            r.secondHashes.push_back(HashWorld());
        }
        // The dead do not block a win. With four survivors and one dead, the match goes on while
        // two are out and is won with escaped = 3 once the third leaves.
        int alive = 0;
        int out = 0;
        for (const Ref<player::PlayerCharacter>& ref : characters_) {
            const player::PlayerCharacter* c = ref.Get();
            if (c == nullptr || c->isDead() || c->isEnemy())
                continue;
            ++alive;
            out += c->isEnd() ? 1 : 0;
        }
        // The objective check of the game mode: lost when nobody is alive, won when every
        // living survivor is out.
        if (alive == 0 || out == alive) {
            r.won = alive > 0;
            r.escaped = out;
            break;
        }
        // Checked after the objective, so a match decided in the very frame that reaches the limit
        // is not a time-out. Survivors already out still count as escaped, though won stays false.
        if (matchClock_ >= options_.timeLimit) {
            r.timedOut = true;
            r.escaped = out;
            break;
        }
    }
    r.started = started_;
    if (started_)
        session_.EndSession(r.won);
    r.matchTime = matchClock_;
    r.deaths = deaths_;
    r.frames = frames_;
    Record(r);
    return r;
}

}  // namespace

// The map is checked first because the Arena's constructor already reads it. The result holds
// plain copies, so it stays valid after the Arena and its objects are gone.
BotMatchResult PlayBotMatch(const BotMatchOptions& options, TemplateLibrary& templates) {
    if (!options.world) {
        BotMatchResult r;
        r.error = "no map given";
        return r;
    }
    Arena arena(options, templates);
    return arena.Play();
}

}  // namespace hf::ai::bots
