#pragma once
// The scripted driver: a harness task that moves the player's racer along the level's path at a steady speed, so
// that a race runs its laps headless without a car, a driver or physics. The harness runs it after the physics
// world and before the level's update.

#include "Core/Object.h"

class CPLevel;
class CPLine;

class ScriptedDriver : public IPRunnable {
public:
    /// The harness's priority for it: after the physics world (400), before the level update (500).
    static constexpr int32_t kPriority = 450;

    /// `speed` in units a second; a negative speed drives against the race direction.
    ScriptedDriver(CPLevel& level, float speed) : m_level(level), m_speed(speed) {}

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "ScriptedDriver"; }
    int32_t TaskKind() const override { return 1; }
    /// Moves the player by speed x frame time from node centre to node centre, at the start line's height,
    /// turned to its motion.
    void Update() override;

private:
    CPLevel& m_level;
    float m_speed;
    CPLine* m_target = nullptr; ///< the node centre the player is heading for
};
