#pragma once
// RacerObject: the game object of one car in a race (the player's, an opponent's or a traffic car). Its children
// are the body, weapon models and flares; its car part (CPCar, reached through GetCar()) drives the rigid body.
// On top of the car it keeps the driver's race state: controls, weapon, engine heat, damage and defeat, drift
// scoring, the effects of bonuses and level objects, and its side. The level creates, steps and draws racers.

#include "Core/GameData.h"
#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Vehicles/FireKind.h"
#include "Vehicles/RaceLevel.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CPCamera;
class CPRenderBlock;
struct Particle;

class RacerObject : public CPGameObject {
public:
    // Side flags.
    static constexpr uint32_t kFerrane = 1;
    static constexpr uint32_t kAzurine = 2;
    static constexpr uint32_t kTraffic = 4;
    static constexpr uint32_t kPlayerCar = 8;

    explicit RacerObject(const std::string& name = "PLAYER");
    ~RacerObject() override;

    // Controls, from the script functions and the computer drivers. The car reads them at the next race step.
    /// Nothing while locked; the throttle is stored as 0 while the throttle is cut. Non-finite values are ignored.
    void SetControls(float throttle, float steering);
    /// Locking hands the car throttle 0 and the current steering at once.
    void SetLocked(bool on);
    /// Nothing while locked; under the forced brake only the rear flares follow the pedal.
    void SetBrake(bool on);
    /// Cuts the throttle until the stop timer releases the racer (the arguments are not used).
    void StopThrottle(float, float);
    /// The car's boost amount: 0 while locked or with an empty boost capacity (which silences the boost sound).
    void SetBoost(float amount);
    /// Engine, skid and boost volume of a car with sounds, clamped to 0..1.
    void SetCarSoundVolume(float volume);
    void SetBonusTime(float seconds);

    // Queries and physics.
    /// The car's last linear velocity (x, y, z and the car's fourth component); zeros without a car.
    Vector4 GetVelocity() const;
    /// Applies `impulse` at the world `point` to the racer's rigid body; nothing without one.
    void ApplyImpulse(const Vector3& point, const Vector3& impulse);
    /// The own child of that name, not searched deeper. A miss leaves an empty entry under the name.
    CountedPtr<CPGameObject> GetNamedPart(const std::string& name);
    /// The same lookup on another object (the heavy gun's barrel under the weapon model).
    static CountedPtr<CPGameObject> GetNamedPart(CPGameObject& object, const std::string& name);
    /// The ammunition left of the current weapon slot (0 to 1); 0 without a current weapon (a slot outside 0 to 2).
    float GetAmmoLeft() const { return m_weaponSlot < 0 || m_weaponSlot > 2 ? 0.0f : m_ammunition[m_weaponSlot]; }

    // Shadow and drawing.
    /// Loads "shadow.rdf" as the racer's ground shadow, dressed in "shadow.fx" with the car's shadow texture.
    bool CreateShadow();
    /// Adds the racer (and within 100 units of the camera its shadow) to the block when the camera's main camera
    /// sees it; for the player it also runs the recovery flash on the screen fade.
    void CollectVisible(CPRenderBlock& block, const CPCamera& camera);

    // The race (RaceStep.cpp, Recovery.cpp).
    /// One fixed step of the driver's rules; any step length.
    void RaceStep(float step);
    /// Puts a car that is off the mesh, falling or tipped over (or any car when forced) back on the path.
    void RecoverToTrack(bool force);

    // Damage, bonuses and weapons (RacerDamage.cpp, RacerBonuses.cpp, RacerWeapons.cpp).
    using CPGameObject::Damage;
    /// Takes `amount` (times the game data's damage factor) from the health and tells the scripts; false once the
    /// health is gone, which also wrecks the car (damage 100). A non-finite amount is ignored.
    bool Damage(float amount);
    /// One pass of this racer over the bonus list: pickups touched are taken, level objects act on the car.
    void CheckBonuses();
    /// Puts the weapon of the current slot in hand (a weapon lacking its model, flares or record stays out).
    void SelectWeapon();
    /// Turns the weapon toward the aim point and, while the trigger is held, fires it. `target` may be null.
    void FireWeapon(const Vector3& aimPoint, CPGameObject* target);
    /// One shell case thrown from the weapon object.
    void EjectShellCase(CPGameObject& weapon);
    /// The flamethrower particle's per-update callback (`context`: the racer): what the flame reaches joins the
    /// racer's burn set and the particle ends.
    static void FlameTouch(IPObject* context, Particle& particle);

    // Set by the level and the game's script functions.
    void SetCarName(const std::string& name) { m_carName = name; }
    const std::string& GetCarName() const { return m_carName; }
    void SetFaction(uint32_t flags) { m_sideFlags = flags; }
    uint32_t GetFaction() const { return m_sideFlags; }
    /// The engine, whose heat and cool rates drive the engine temperature.
    void SetEngineRecord(const EngineRecord& record) { m_engineRecord = record; }
    const EngineRecord& GetEngineRecord() const { return m_engineRecord; }
    /// The fitted mine (RacerMines.cpp): its count is how many the car carries, shown one for one.
    void SetMine(const MineRecord& record);

    // The driver's state. The level, the race rules, the weapons and the script functions read and write these.
    CountedPtr<CPGameObject> m_shadowObject;
    float m_recoveryCooldown = 0;     ///< no recovery while above 0
    bool m_flashFadeIn = false;       ///< second phase of the player's recovery flash
    bool m_flashFadeOut = false;      ///< first phase
    float m_flashTime = 0;
    float m_flameTickTimer = 0;
    float m_mineDisplayFactor = 0;
    float m_barrelAngle = 0;
    float m_steering = 0;
    float m_throttle = 0;             ///< negative for reverse
    int32_t m_weaponSlot = 0;         ///< 0..2 in the active setup; -1: no weapon
    std::string m_weaponName;
    bool m_outOfAmmo = false;
    bool m_minesSpent = false;
    float m_engineTemperature = 0;    ///< 0..1
    CountedPtr<CPGameObject> m_weaponModel;
    CountedPtr<CPGameObject> m_muzzleFlares[4];
    int32_t m_currentFlare = 0;
    float m_driftTime = 0;
    Vector3 m_aimPoint;
    float m_ammunition[3] = {1.0f, 1.0f, 1.0f};
    WeaponRecord m_weaponRecord;
    MineRecord m_mineRecord;
    bool m_mineTrigger = false;
    bool m_minesAvailable = false;
    bool m_fireTrigger = false;
    FireKind m_fireKind = FireKind::Gun;
    float m_fireTimer = 0;
    float m_health = 100000.0f;
    /// Objects the flamethrower touched since the set was last emptied, each held by a reference.
    std::unordered_map<CPGameObject*, CountedPtr<CPGameObject>> m_burnSet{100};
    bool m_locked = false;
    bool m_throttleCut = false;
    bool m_stopTimerRunning = false;
    float m_stopTimer = 0;            ///< the racer is released once it passes 4
    int32_t m_abilities = 0;
    float m_defeatTimer = 0;
    bool m_defeatAnnounced = false;
    int32_t m_sphereBounces = 0;
    double m_lastSphereBounce = 0;
    Vector3 m_bounceDirection;
    double m_lastHaloPush = 0;
    std::string m_modelName;
    float m_screenEffectTime = 0;
    bool m_screenEffect = false;      ///< the player's gloom screen effect
    uint32_t m_sideFlags = 0;
    float m_damage = 0;               ///< 100 or more wrecks the car
    float m_smokeTimer = 0;
    bool m_inGloom = false;
    float m_gloomTime = 0;
    bool m_forcedBrake = false;
    float m_forcedBrakeTime = 0;
    float m_timeBonus = 0;
    float m_slamTimer = 0;
    bool m_isPlayer = false;
    bool m_wrecked = false;

    // The computer drivers' part (set by the level).
    std::string m_carName;
    PathNode m_pathNode = nullptr;
    bool m_pathFlag = false;
    int32_t m_minLimit = 0;           ///< the description's camera "min", whole part
    int32_t m_maxLimit = 0;           ///< the description's camera "max", whole part

protected:
    /// The screen fade of the recovery flash (the renderer's; tests record it).
    virtual void SetScreenFade(float fade);

private:
    /// Shows or hides "lflarerear" and "rflarerear" (a missing one is skipped and logged once); returns whether
    /// the left one is visible afterwards.
    bool ShowRearFlares(bool visible);
    void StepRecoveryFlash(float frameTime);
    /// Race step parts (RaceStep.cpp).
    void StepWreck(float step);
    void StepArrowsAndDrift(RaceLevel* level);
    void StepGloom(float step, RaceLevel* level);
    void StepForcedBrake(float step);
    void StepEngineTemperature(float step);
    void StepStopTimer(float step);
    /// Drops a mine when the trigger is set and one is left, and tells the scripts "jeep" and "gamemenu".
    void StepMines();
    /// Bonus rules (RacerBonuses.cpp). ApplyBonus returns whether the entry is taken.
    bool TouchesBonus(const CPGameObject& object);
    bool ApplyBonus(const CPGameObject& object, RaceLevel& level, int32_t maxAbilities);
    void BounceOffSphere(const CPGameObject& sphere);
    void EnterGloom(const CPGameObject& portal, RaceLevel& level);
    void PushFromHalo(const CPGameObject& halo);
    /// Weapons (RacerWeapons.cpp).
    void TakeWeapon(const std::string& name, const CPGameData& data);
    void FireShot(CPGameObject& model, CPGameObject& flare, const Vector3& muzzle, const Vector3& aim);
    void BurnTouched(float frameTime);
    /// Track recovery (Recovery.cpp).
    bool IsBlocked(const Vector3& candidate, const RaceLevel& level) const;
    void PlaceAt(const Vector3& position, const Quaternion& rotation);

    EngineRecord m_engineRecord;
    bool m_noFlaresReported = false;  ///< a description without rear flares is logged once per racer
    bool m_deathReported = false;     ///< "player_dead" goes to the scripts once
};
