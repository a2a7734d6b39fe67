/*
 * One hook table for the process, built on first use.
 */
#include "Core/GameObjectHooks.h"

GameObjectHooks& GetGameObjectHooks()
{
    static GameObjectHooks hooks;
    return hooks;
}
