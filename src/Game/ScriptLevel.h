#pragma once
// The current level as the race-side script functions reach it. Scripts may call any of them between races, so
// every function first asks here for the level, its focus racer or its chase camera and falls back to its empty
// result when one is missing. Also the table between the profile's long car-model names and the scripts' short
// ones.

#include "Core/Math.h"

#include <string>
#include <string_view>

class CPCamera;
class CPLevel;
class RacerObject;

namespace GameScripts {

/// Which level object a script function may act on.
enum class LevelUse {
    /// Only a level that loaded: one whose load failed counts as none, so a script that goes on after a failed
    /// InitLevel reads empty results instead of a half-made race.
    Loaded,
    /// Any level object, also one whose load failed (it can still be deleted, started, looked through).
    Any,
};

/// The current level, or null when there is none fit for `use`.
CPLevel* CurrentLevel(LevelUse use);
/// The racer the "player" functions act on (the one the chase camera follows); null without a level fit for
/// `use` or without a focus racer.
RacerObject* FocusRacer(LevelUse use);
/// The level's chase camera; null without a level fit for `use` or without a camera.
CPCamera* ChaseCamera(LevelUse use);

/// The car's forward direction: its local -y turned by its rotation, unit length.
Vector3 RacerForward(const RacerObject& racer);
/// The mass of the racer's physics part; 0 when it has no physics part or no rigid body in the world.
float RacerMass(const RacerObject& racer);
/// Whether impulses can reach the racer: it has a physics part with a rigid body in the world.
bool HasRigidBody(const RacerObject& racer);

/// The scripts' short name of a car model ("moose_tourer" -> "moose_t"); other names come back unchanged.
std::string ShortCarName(std::string_view longName);
/// The profile's long name of a car model ("moose_t" -> "moose_tourer"); other names come back unchanged.
std::string LongCarName(std::string_view shortName);

} // namespace GameScripts
