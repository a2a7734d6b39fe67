/*
 * Points the game-object hook table's enemy attack-step, animation-end and damage entries at the
 * enemy controller's handlers.
 */
#include "Level/LevelInstall.h"

#include "Core/GameObjectHooks.h"
#include "Level/EnemyController.h"

void InstallLevel()
{
    GameObjectHooks& hooks = GetGameObjectHooks();
    hooks.enemyAttackStep = EnemyAttackStep;
    hooks.enemyAnimationEnd = EnemyAnimationEnd;
    hooks.enemyTakeDamage = EnemyTakeDamage;
}
