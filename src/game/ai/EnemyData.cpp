/*
 * Ties the monster's tuning values to names in the reflection registry, so that they can be set by
 * name from data.
 */
#include "game/ai/EnemyData.h"

#include "engine/core/Reflection.h"

namespace hf::ai {

void RegisterEnemyData() {
    // The strings are the names that data refers to, so renaming a member is harmless as long as
    // its string stays, while changing a string also means changing the data that uses it.
    Reflect<EnemyData>("EnemyData")
        .Field("movementSpeed", &EnemyData::movementSpeed)
        .Field("sprintMultiplier", &EnemyData::sprintMultiplier)
        .Field("sneakMultiplier", &EnemyData::sneakMultiplier)
        .Field("interactionDistance", &EnemyData::interactionDistance)
        .Field("visionDistance", &EnemyData::visionDistance)
        .Field("visionAngle", &EnemyData::visionAngle)
        .Field("minRange", &EnemyData::minRange)
        .Field("patrolPointPauseTime", &EnemyData::patrolPointPauseTime)
        .Field("searchTime", &EnemyData::searchTime)
        .Field("chaseRetentionTime", &EnemyData::chaseRetentionTime)
        .Field("maxDamage", &EnemyData::maxDamage)
        .Field("attackRange", &EnemyData::attackRange)
        .Field("attackSpeed", &EnemyData::attackSpeed)
        .Field("audioAttack", &EnemyData::audioAttack)
        .Field("notes", &EnemyData::notes)
        .Register();
}

}  // namespace hf::ai
