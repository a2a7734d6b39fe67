// The racer's health: what a hit takes from it and what the scripts hear.

#include "Core/GameData.h"
#include "Script/ScriptManager.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <cmath>

namespace {

/// Below this health the driver calls out.
constexpr float kCriticalHealth = 20.0f;
/// A racer without health is as broken as a wreck.
constexpr float kWreckDamage = 100.0f;

} // namespace

bool RacerObject::Damage(float amount)
{
    const CPGameData* data = GetGameData();
    const float d = amount * (data ? data->damageFactor : 1.0f);
    if (!std::isfinite(d))
        return !m_deathReported;
    if (m_health > kCriticalHealth && m_health - d <= kCriticalHealth)
        SendToNamedScript("main", "say_critical");
    m_health -= d;
    if (m_health >= 0.0f) {
        if (m_health == 0.0f)
            m_damage = std::max(m_damage, kWreckDamage);
        SendToNamedScript("gamemenu", "update_game_interface");
        return true;
    }
    m_health = 0.0f;
    m_damage = std::max(m_damage, kWreckDamage);
    SendToNamedScript("gamemenu", "update_game_interface");
    if (!m_deathReported) {
        m_deathReported = true;
        SendToScriptGroup("main", "player_dead");
    }
    return false;
}
