#pragma once
// The computer-driven cars' records: AI_Task holds one AI_Vehicle per computer car in two pools (the first five
// cars of the race, then the traffic behind them) and is the task that drives them. The level fills the pools when
// it loads and hands every car's state over each frame; the task drives one race record per frame
// (ComputerDriving.cpp).

#include "Base/ScopedRegistration.h"
#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Core/Object.h"
#include "Vehicles/RacerObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPLine;
class CPSpline;

class AI_Vehicle : public IPObject {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "AI_Vehicle"; }

    /// The car's state for the next steps: its position, its forward direction flattened onto the ground (left as
    /// it was when that has no length), the speed's size, the limits; marks the record reversed on a reversed level.
    void SetInput(RacerObject* racer, const Vector3& forward, float signedSpeed, int32_t nearLimit,
                  int32_t farLimit);
    /// which 0: the path node, 1: the right border's, 2: the left border's; then takes the level's splines.
    void SetPathNode(int32_t which, CPLine* node);
    void ReleaseTarget() { racer = nullptr; }
    /// One driving step of `step` seconds: follows the level's path in the race direction, brakes before bends,
    /// keeps pace with the player, backs out of jams, and hands the controls to the car. A record without a car,
    /// or whose car is locked or has a position, heading or speed that is no number, does nothing.
    void Drive(float step);

    float steering = 0;
    float throttle = 1.0f;
    float speed = 0;
    Vector3 position;
    Vector3 forward;
    CountedPtr<RacerObject> racer;
    Vector3 lastPosition;
    float stuckTimer = 0;
    bool backingUp = false;
    CPLine* pathNode = nullptr;
    CPLine* rightNode = nullptr;
    CPLine* leftNode = nullptr;
    CPSpline* pathSpline = nullptr;
    CPSpline* leftSpline = nullptr;
    CPSpline* rightSpline = nullptr;
    float startTime = 0;
    bool reversed = false; ///< never cleared once set
    int32_t nearLimit = 0;
    int32_t farLimit = 0;
    float backingTimer = 0;
    bool badInputLogged = false; ///< a car the physics threw into non-finite numbers is reported once
};

class AI_Task : public IPRunnable {
public:
    static constexpr size_t kRacePool = 5;

    /// Five records in each pool; stores itself as the singleton.
    AI_Task();
    /// Deletes the records and clears the singleton.
    ~AI_Task() override;
    AI_Task(const AI_Task&) = delete;
    AI_Task& operator=(const AI_Task&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "AI_Task"; }
    int32_t TaskKind() const override { return 1; }
    static constexpr float kStep = 0.016666668f; ///< the fixed driving step, 1/60 s
    static constexpr int kMaxSteps = 60;          ///< per slot and pass: a stalled frame cannot hang the loop

    /// Every slot gains the frame time; the current slot's record drives its whole steps; the slot advances.
    void Update() override;

    /// Deletes every record of both pools.
    void ClearVehicles();
    /// Both pools made anew: five race records and `trafficCount` traffic records (clamped to 0..100).
    void PreparePools(int32_t trafficCount);
    /// The record of car `index` of the race: the race pool below 5, the traffic pool after; null outside both.
    AI_Vehicle* Vehicle(int32_t index) const;
    /// Car `index`'s path node (see AI_Vehicle::SetPathNode); an index outside both pools is ignored.
    void SetVehiclePath(int32_t index, int32_t which, CPLine* node);
    void SetVehicleInput(int32_t index, RacerObject* racer, const Vector3& forward, float signedSpeed,
                         CPGameObject* reference, int32_t nearLimit, int32_t farLimit);
    /// Every record lets go of its car (the race stop, before the cars go).
    void ReleaseTargets();

    size_t RaceCount() const { return m_racePool.size(); }
    size_t TrafficCount() const { return m_trafficPool.size(); }

    int32_t slot = 0;
    int32_t trafficCount = 5;
    float accumulators[kRacePool] = {};

private:
    std::vector<std::unique_ptr<AI_Vehicle>> m_racePool;
    std::vector<std::unique_ptr<AI_Vehicle>> m_trafficPool;
    ScopedRegistration<AI_Task> m_registration; ///< last: set after the other members, cleared before
};

/// The computer-car task, or null when none exists.
AI_Task* GetComputerCars();
