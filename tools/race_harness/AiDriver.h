#pragma once
// The harness's driver for the player's car: a record of the computer drivers' own kind, fed from the level's
// player racer and driven in the same fixed steps, every frame, so that whole races run without anyone at the
// keys. The sample opponents' pace limits apply (4 and 40 nodes). It holds the player's racer: it goes before the
// level does.

#include "Core/Object.h"
#include "Level/ComputerCars.h"

#include <cstdint>
#include <string>

class AiDriver : public IPRunnable {
public:
    static constexpr int32_t kNearLimit = 4;
    static constexpr int32_t kFarLimit = 40;

    /// Runs before the physics world, as the computer-car task does.
    AiDriver() { SetPriority(100); }

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "AiDriver"; }
    int32_t TaskKind() const override { return 1; }
    /// Hands the player's car to the record and drives the frame's whole steps; nothing without a level or player.
    void Update() override;

    const AI_Vehicle& Vehicle() const { return m_vehicle; }

private:
    AI_Vehicle m_vehicle;
    float m_accumulator = 0;
};
