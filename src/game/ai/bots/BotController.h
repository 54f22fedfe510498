// A bot survivor: plays the character on its object through the inputs a person gives it
// (movement vector, facing, the interact key held or pressed, item keys, flashlight, sneak). It
// explores the floors over their path-finding grids, repairs generators, fetches the keys of
// locked doors, heals when hurt, flees or hides from the monster it sees or hears, and leaves
// through the exit once it opens.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/pathfinding/Path.h"

#include "game/ai/bots/BotSkill.h"
#include "game/player/PlayerCharacter.h"

namespace hf {
class PathfindingSystem;
}

namespace hf::interaction {
class InteractiveObjectBase;
}

namespace hf::ai {
class Enemy;
}

namespace hf::props {
class ExitDoor;
}

namespace hf::ai::bots {

class BotController : public Component {
public:
    // What the bot is doing.
    enum class Goal { None, Explore, Repair, FetchKey, UnlockDoor, Heal, Flee, Hide, Escape };
    // Hit points under which the bot looks for a medkit.
    static constexpr int HEAL_BELOW = 60;
    // Seconds the monster stays on the bot's mind after it was last seen or heard.
    static constexpr float ALARM_MEMORY = 4.0f;
    // Seconds in a hiding spot after the monster was last noticed before coming out.
    static constexpr float HIDE_CALM = 4.0f;
    // Seconds in a hiding spot after which the bot comes out even though the monster is still
    // around (it may stand there for good), unless it is right outside.
    static constexpr float HIDE_PATIENCE = 25.0f;
    // A monster that has not moved for STILL_SECONDS alarms the bot only within STILL_SIGHT.
    static constexpr float STILL_SECONDS = 4.0f;
    static constexpr float STILL_SIGHT = 3.0f;

    BotSkill skill;
    // Seeds the bot's own choices (which objects it knows, where it wanders).
    std::uint32_t seed = 1;
    // The path-finding service of the world (null: PathfindingSystem::Active()).
    PathfindingSystem* paths = nullptr;

    Goal goal() const { return goal_; }
    // Map ids of the objects the character got within reach of (its interaction sensor
    // selected them).
    const std::set<int>& reachedObjects() const { return reached_; }
    // The monster is on the bot's mind (seen or heard, after its reaction time).
    bool alarmed() const { return alarmed_; }
    // The object ids the bot knows of.
    const std::set<int>& knownObjects() const { return known_; }
    // The character driven (null before the first frame or when there is none).
    player::PlayerCharacter* character() const { return character_.Get(); }
    // The input the bot gives its character.
    const player::DrivenInput& input() const { return input_; }

    // One decision: perceives, picks a goal and plans the way to it (the steering follows
    // every frame). Called every skill.thinkInterval seconds; public for the benchmark.
    void Think();
    // Short name of a goal ("explore", "repair", ...).
    static const char* GoalName(Goal g);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Target {
        Ref<interaction::InteractiveObjectBase> object;
        Vec2 position;
        int floor = 0;
        bool valid = false;
    };

    void Perceive(float dt);
    void LearnVisible();
    Goal Decide();
    bool ChooseFlee();
    bool ChooseHide();
    bool ChooseExplore();
    void SetTarget(Goal g, interaction::InteractiveObjectBase* object, Vec2 at, int floor);
    bool PlanTo(Vec2 at, int floor);
    void Steer(float dt);
    void Act(float dt);
    void TapKey(Key k);
    void HoldInteract(bool hold);
    void CheckStuck(float dt);
    // Picks a point off the stairs at `stairs` (walkable, in the open) to step off to.
    void StepOffStairs(Vec2 stairs, Vec2 preferred);
    // Marks the exploration cell at `at` (this floor) as seen.
    void MarkExplored(Vec2 at);

    // Helpers over the world.
    int GraphOf(int floor) const;
    bool Reachable(Vec2 from, Vec2 to, int floor) const;
    bool WallBetween(Vec2 a, Vec2 b) const;
    bool Knows(const interaction::InteractiveObjectBase& o) const;
    bool IsBlacklisted(int id) const;
    Vec2 Position() const;
    int Floor() const;
    // The stairs on `floor` that lead toward `goalFloor`, nearest first; null when none known.
    const GameObject* StairsToward(int floor, int goalFloor) const;
    int FloorOrder(int floor) const;
    int KeySlot(const std::string& itemName, const std::string& itemID) const;
    int MedkitSlot() const;

    Ref<player::PlayerCharacter> character_;
    player::DrivenInput input_;
    Input keys_;
    std::mt19937 rng_;
    Goal goal_ = Goal::None;
    Target target_;
    // The open exit the bot heads for (Goal::Escape).
    Ref<props::ExitDoor> exitDoor_;
    Path path_;
    std::vector<Vec2> waypoints_;
    std::size_t nextWaypoint_ = 0;
    int plannedFloor_ = -1;
    float thinkTimer_ = 0.0f;
    float replanTimer_ = 0.0f;
    float clock_ = 0.0f;

    // Perception.
    std::vector<Ref<Enemy>> enemies_;
    // Where each of enemies_ last stood still (only a monster that moves is heard; one
    // pushing against a wall in place counts as still), and the seconds it has stood there.
    std::vector<Vec2> enemyLast_;
    std::vector<float> enemyStill_;
    float enemyRefresh_ = 0.0f;
    float noticeTimer_ = 0.0f;
    bool alarmed_ = false;
    float lastNoticed_ = -100.0f;
    Vec2 threatPosition_;
    bool threatSeen_ = false;

    // Knowledge.
    std::set<int> known_;
    std::set<int> reached_;
    std::set<int> knownStairs_;  // instance ids of stairs objects seen
    std::vector<Ref<GameObject>> stairs_;
    // Explored cells per floor position: cell index → visited.
    std::vector<std::vector<std::uint8_t>> visited_;
    std::vector<std::pair<int, float>> blacklist_;  // object id, until when
    // Places the body could not pass, until when.
    std::vector<std::pair<Vec2, float>> blocked_;

    // Acting.
    bool holdingE_ = false;
    // The sensor selected the target object: the bot stands and acts.
    bool atTarget_ = false;
    float keyCooldown_ = 0.0f;
    float toggleCooldown_ = 0.0f;
    float hiddenSince_ = -1.0f;
    // Stuck detection: the nearest the bot came to its target, and seconds since.
    float bestToGo_ = 0.0f;
    float stuckTimer_ = 0.0f;
    // Seconds left stepping aside (to the left for -1, the right for +1) after being stuck.
    float unstickTimer_ = 0.0f;
    float unstickSide_ = 1.0f;
    // Seconds left walking straight along wanderDirection_ (out of a wedge).
    float wanderTimer_ = 0.0f;
    Vec2 wanderDirection_;
    // Standing on stairs it must take again: the point off their trigger it walks to first,
    // and the seconds left for it.
    Vec2 stepOff_;
    float stepOffTimer_ = 0.0f;
    int planFailures_ = 0;
    int stuckCount_ = 0;
};

}  // namespace hf::ai::bots
