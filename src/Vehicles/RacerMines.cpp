// The racer's mines: the fitted mine's record counts how many the car carries; each press of the mine key drops
// one where the car stands, and the player car's script places it and sets it off.

#include "Script/ScriptManager.h"
#include "Vehicles/RacerObject.h"

#include <cstdio>

void RacerObject::SetMine(const MineRecord& record)
{
    m_mineRecord = record;
    m_mineDisplayFactor = 1.0f;
    m_minesAvailable = !record.name.empty() && record.count > 0;
    m_minesSpent = false;
    m_mineTrigger = false;
}

void RacerObject::StepMines()
{
    if (!m_mineTrigger)
        return;
    // One mine a press: the trigger is spent whether or not a mine was left to drop.
    m_mineTrigger = false;
    if (!m_minesAvailable || m_minesSpent)
        return;
    if (--m_mineRecord.count <= 0) {
        m_minesAvailable = false;
        m_minesSpent = true;
    }
    const Vector3 p = GetPosition();
    char params[160];
    std::snprintf(params, sizeof params, "%f,%f,%f,%s", p.x, p.y, p.z, m_mineRecord.name.c_str());
    SendToNamedScript("jeep", "mine_dropped", params);
    SendToNamedScript("gamemenu", "update_game_interface");
}
