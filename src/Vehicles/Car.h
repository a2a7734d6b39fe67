#pragma once
// CPCar: the driving model of one racer. It reads the driving parameters from the racer's XML description, hangs
// one line sensor per wheel under the racer's rigid body and, registered as that body's step hook, turns the
// sensor readings and the driver's input into suspension, grip, drive and brake forces at every simulation step.
// It also places the wheel models, raises wheel dust, switches the brake and reverse lights and, for the player's
// car, plays the engine, skid and boost sounds.
//
// Ownership: the physics world makes and deletes cars; the racer holds its car in its car reference and the car
// keeps a plain pointer back to it. Wheel models and lights are the racer's parts and are held by plain pointers,
// so that a car deleted after its racer touches nothing of it. The car holds counted references to its sounds;
// the sensors belong to the racer's rigid body.

#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Core/Object.h"
#include "Core/SineCosine.h"
#include "Core/Sound.h"
#include "Platform/Physics/PhysicsKit.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct KitWorld;

class CPCar : public IPCarObject, public PhysicsStepHook {
public:
    static constexpr int32_t kMaxWheels = 8;

    /// `owner` is the racer whose rigid body this car drives; every field starts at its default.
    explicit CPCar(CPGameObject* owner);
    /// Stops the engine and skid sounds and lets go of the sounds and wheel models.
    ~CPCar() override;
    CPCar(const CPCar&) = delete;
    CPCar& operator=(const CPCar&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPCar"; }

    /// Reads the driving parameters from the owner's description; with `sendTuning` the camera and acceleration
    /// values go to the "jeep" script as well.
    void LoadDescription(bool sendTuning);
    /// Reads the description, finds the wheel models, adds the sensors, registers the step hook, sets up the rigid
    /// body and switches the lights off. The world argument is not used.
    void Setup(KitWorld* world, bool player);

    // The driving step (CarStep.cpp).
    void PhysicsStep(KitController& controller, float timeStep) override;
    /// Reads wheel `i`'s sensor and adds its forces and torques; 1 when the wheel drove, else 0.
    float ReadWheels(int32_t i, Vector3& force, Vector3& torque);
    /// Turns wheel `i` and raises its dust and the skid sound; it sets no force.
    void ApplyWheelForces(int32_t i, float timeStep, const Vector4& velocity);
    /// Turns and places the wheel models as the last step left the wheels, when a step ran since the last call.
    /// The physics world calls it once a pass after its steps: nothing reads the models between steps.
    void PlaceWheels();
    /// Stores the drive force of the throttle and the steering (at most 0.5) and switches the reverse lights.
    void SetThrottle(float throttle, float steering);
    /// The handbrake, with the brake lights.
    void SetBrake(bool on);

    // Input and state the racer reads and writes.
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool GetHandbrake() const { return m_handbrake; }
    const Vector4& GetVelocity() const { return m_velocity; }
    float GetSpeed() const { return m_speed; }
    float GetSlide() const { return m_slide; }
    float GetThrottleDrive() const { return m_throttleDrive; }
    float GetSteeringInput() const { return m_steeringInput; }
    float GetBoostCapacity() const { return m_boostCapacity; }
    void SetBoostCapacity(float capacity) { m_boostCapacity = capacity; }
    float GetBoostAmount() const { return m_boostAmount; }
    void SetBoostAmount(float amount) { m_boostAmount = amount; }
    bool HasSounds() const { return m_hasSounds; }
    void SetHasSounds(bool hasSounds) { m_hasSounds = hasSounds; }
    const std::string& GetShadowTextureName() const { return m_shadowTextureName; }
    CPGameObject* GetOwner() const { return m_owner; }
    /// Loaded by the physics world for a car with sounds; the boost sound is shared, the others private.
    void SetSounds(const CountedPtr<CNSound>& engine, const CountedPtr<CNSound>& skid, const CountedPtr<CNSound>& boost);
    CNSound* GetEngineSound() const { return m_engineSound.Get(); }
    CNSound* GetSkidSound() const { return m_skidSound.Get(); }
    CNSound* GetBoostSound() const { return m_boostSound.Get(); }

    // Per-wheel state.
    int32_t GetWheelCount() const { return m_params.wheelCount; }
    bool IsTouching(int32_t i) const { return m_touching[i]; }
    const Vector3& GetSensorOrigin(int32_t i) const { return m_sensorOrigin[i]; }
    const Vector3& GetContactPoint(int32_t i) const { return m_contactPoint[i]; }
    float GetSuspensionOffset(int32_t i) const { return m_suspensionOffset[i]; }
    float GetSpinSpeed(int32_t i) const { return m_spinSpeed[i]; }
    float GetSpinAngle(int32_t i) const { return m_spinAngle[i]; }
    CPGameObject* GetWheelObject(int32_t i) const { return m_wheelObject[i]; }
    /// The steering reduction of the last step (1 while sliding).
    float GetSteeringFactor() const { return m_steeringFactor; }

    /// The driving parameters, read from the description and changed by the tuning keys.
    struct Params {
        int32_t wheelCount = 4;
        float sensorOffsetX = 0;
        float sensorHeight = 0;
        float sensorLength = 1.5f;
        float wheelRadius = 0.5f;
        float frontOffsetLimit = 0;
        float rearOffsetLimit = 0;
        bool fixedAtLimit = false;
        bool fixedExtended = false;
        float frontSpring = 140;
        float rearSpring = 150;
        float damping = 150;
        float topSpeedForward = 30;
        float topSpeedReverse = 15;
        float frontGrip = 100;
        float rearGrip = 240;
        float slideLimit = 0.9f;
        float forwardDrive = 100;
        float reverseDrive = 100;
        float brakeForce = 100;
        float yawFactor = 0;
        float pitchFactor = 0.1f;
        bool debugLines = false;
    };
    Params& GetParams() { return m_params; }
    const Params& GetParams() const { return m_params; }

    /// One entry of the tuning keys' table: the parameter an index names and how far one key press moves it.
    struct TuningEntry {
        const char* name;
        float Params::*field;
        float step;
    };
    static constexpr int32_t kTuningCount = 19;
    static const std::array<TuningEntry, kTuningCount> kTuning;
    /// Moves tuning parameter `index` by `presses` steps (negative lowers it); false for an index outside 0..18 or
    /// a count that is not finite. The sensor origins stay as set up; everything else takes effect at the next step.
    bool Tune(int32_t index, float presses);
    /// The current value of tuning parameter `index`; 0 outside the table.
    float GetTuning(int32_t index) const;

private:
    void FindLights();
    /// Shows the plain form and hides the lit one, or the other way round; a missing light is skipped.
    static void ShowPair(CPGameObject* plain, CPGameObject* lit, bool litOn);
    /// The owner's direct part of that name (the last one added wins), or null.
    CPGameObject* OwnerPart(std::string_view name) const;
    /// Logs `what` the first time this car meets it.
    void LogOnce(uint32_t bit, const char* what);
    void OncePerFrame();
    /// What every wheel of a step reads of the body and the steering, copied once a step.
    struct WheelFrame {
        Vector3 axisX, axisY, axisZ, position;
        Vector3 linear, angular;
        Vector3 steerDir;
    };
    WheelFrame Frame() const;
    /// ReadWheels on a frame taken once for all the wheels of a step.
    float DriveWheel(int32_t i, const WheelFrame& frame, Vector3& force, Vector3& torque);

    CPGameObject* m_owner;
    Params m_params;
    std::string m_shadowTextureName;

    std::array<int32_t, kMaxWheels> m_sensor{};     ///< the kit's sensor index; -1: none
    std::array<Vector3, kMaxWheels> m_sensorOrigin{};
    std::array<CPGameObject*, kMaxWheels> m_wheelObject{};
    std::array<float, kMaxWheels> m_suspensionOffset{};
    std::array<bool, kMaxWheels> m_touching{};
    std::array<Vector3, kMaxWheels> m_contactPoint{};
    std::array<float, kMaxWheels> m_spinSpeed{};
    std::array<float, kMaxWheels> m_spinAngle{};
    std::array<Vector3, kMaxWheels> m_lastDust{};

    bool m_hasSounds = false;
    bool m_handbrake = false;
    bool m_locked = false;
    float m_throttleDrive = 0;
    float m_steeringInput = 0;
    /// Of a front wheel's half steer angle: both front wheels at every step of a frame turn by the same angle.
    KeptSineCosine m_halfSteer;
    /// Of the steer angle (steering factor times input): a car driving straight, or sliding with the same input,
    /// steps with the same angle.
    KeptSineCosine m_steerAngle;
    float m_slide = 0;
    float m_steeringFactor = 1;
    Matrix m_transform;
    Vector3 m_steerDir;
    /// What a driving wheel pushes along, half the rolling direction, and its climb factor, the same for both
    /// wheels of an axle in a step: [0] the front wheels', [1] the rear wheels'.
    std::array<Vector3, 2> m_driveHalf{};
    std::array<float, 2> m_driveClimb{};
    Vector3 m_angularVelocity;         ///< the body's, for the velocities at the wheels
    bool m_wheelsMoved = false;        ///< a step turned the wheels since the models were placed
    Vector3 m_forceSum;
    Vector3 m_torqueSum;
    Vector4 m_velocity;
    float m_speed = 0;
    float m_boostCapacity = 100;
    float m_boostAmount = 0;
    float m_enginePitch = 0;
    int32_t m_lastFrame = 0;
    KitBody m_body;                    ///< the owner's rigid body, as set up

    CPGameObject* m_brakeLights = nullptr;
    CPGameObject* m_brakeLightsLit = nullptr;
    CPGameObject* m_reverseLights = nullptr;
    CPGameObject* m_reverseLightsLit = nullptr;
    CountedPtr<CNSound> m_engineSound;
    CountedPtr<CNSound> m_skidSound;
    CountedPtr<CNSound> m_boostSound;
    uint32_t m_reported = 0;           ///< what this car has logged already, one bit per kind
};
