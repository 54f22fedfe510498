/*
 * Puts the monster's component types into the type registry a single time; finding EnemyFSMHandler
 * there means the work is already done.
 */
#include "game/ai/AiComponents.h"

#include "engine/core/Reflection.h"

#include "game/ai/Enemy.h"
#include "game/ai/EnemyAnimation.h"
#include "game/ai/EnemyData.h"
#include "game/ai/EnemyFSMHandler.h"
#include "game/ai/EnemySensors.h"
#include "game/core/TaskManager.h"

namespace hf::ai {

void RegisterAiComponents() {
    if (TypeRegistry::Instance().Find("EnemyFSMHandler") != nullptr)
        return;
    // TaskManager gets its own check because it may have been registered elsewhere.
    if (TypeRegistry::Instance().Find("TaskManager") == nullptr)
        Reflect<core::TaskManager>("TaskManager").Register();
    RegisterEnemyData();
    RegisterEnemy();
    RegisterEnemySensors();
    RegisterEnemyFSMHandler();
    RegisterEnemyAnimation();
}

}  // namespace hf::ai
