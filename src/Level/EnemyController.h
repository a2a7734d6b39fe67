#pragma once
// EnemyController: the brain of an enemy on foot, a game object with an animated part. It turns the events of
// the object's animations into actions against the player's car: at a report frame it strikes, blows itself up
// or shoots; at the end of a play-once animation it chooses what follows; on every hit it loses health and at
// the end dies once, paying its reward and telling the level's scripts. It only plays out the animation it was
// given: whatever deciding when to strike, fire or die belongs to whoever fills its fields.
//
// The game object forwards its part's reports and its damage through the enemy hooks (Core/GameObjectHooks.h),
// which InstallLevel (Level/LevelInstall.h) points at the operations below. The controller belongs to whoever
// attaches it; the object only points at it.

#include "Core/GameObject.h"
#include "Core/Math.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

/// Three axes and a position in the world; the third axis is the direction the owner faces.
struct CoordinateFrame {
    Vector3 firstAxis;
    Vector3 secondAxis;
    Vector3 thirdAxis;
    Vector3 position;
};

/// What one attack animation does at its report frame.
struct EnemyAction {
    int32_t reportFrame = -1;
    Vector3 offset;        ///< in the model's facing: the reach of a blow, or the muzzle position
    Vector3 pushDirection; ///< in the model's facing
    float pushStrength = 0;
    float damage = 0;
};

class EnemyController {
public:
    /// Indices of the action records.
    static constexpr int kMelee1 = 0;
    static constexpr int kMelee2 = 1;
    static constexpr int kFire = 2;

    int32_t state = 0;
    int32_t stateCounter = 0;              ///< 0 whenever the state is set
    std::map<int32_t, int32_t> stateTable; ///< key 1: after a fire sequence; key 4: on death; missing keys read 0
    CoordinateFrame* frame = nullptr;      ///< not owned; without one the enemy cannot attack
    CountedPtr<CPGameObject> object;
    Vector3 referenceFacing;               ///< the model's own facing, in which the offsets are given; zero: no turn
    float health = 0;
    std::string weaponKind;                ///< "explosion", "hmgun", "rocket", "plasma", "mgun", "lgun", "shotgun"
    int32_t meleeCount = 1;                ///< animations "melee1" up to "melee<count>"; read as 1 to 3
    float gibHeight = 0;
    AnimationRequest request;              ///< the animation last requested
    std::string hitEffect;                 ///< shot launched at every hit; "blood1" and "oil1" mean more
    bool wasHit = false;
    std::string lastMelee;
    std::array<EnemyAction, 3> actions;    ///< melee1, melee2, fire
    int32_t deathMarker = 0;
    int32_t fireStage = 0;                 ///< 1 while the enemy keeps firing
    bool invulnerable = false;
    bool gory = false;
    std::string deathText;                 ///< first field of "enemy_death"
    std::map<std::string, std::string> sounds; ///< "hit1", "hit2": the sound names of landed blows
    bool busy = false;
    int32_t reward = 0;
    int32_t rocketCounter = 0;
    bool dead = false;
    bool silent = false;                   ///< no "enemy_death" while set
    bool deathReported = false;
};

/// Requests an animation of the enemy's object: nothing when it is the requested one already and `force` is
/// clear. A play-once animation reports at `reportFrame`; a looping one never reports. The part itself keeps
/// an animation of the same name playing.
void EnemyPlayAnimation(EnemyController& enemy, const std::string& name, bool playOnce, bool force,
                        int32_t reportFrame);
/// The current animation reached its report frame: strike ("melee1", "melee2"), explode ("melee1" of an
/// "explosion" enemy) or shoot ("fire"). Needs the level's player racer and the enemy's frame.
void EnemyAttackStep(EnemyController& enemy);
/// A play-once animation ended: the next melee, the next shot of a fire sequence, its end, or a dead body.
void EnemyAnimationEnd(EnemyController& enemy);
/// One hit of `amount` at `point` along `direction`.
void EnemyTakeDamage(EnemyController& enemy, const Vector3& point, const Vector3& direction, float amount,
                     bool noEffect, bool oilOnly);
