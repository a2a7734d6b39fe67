#pragma once
// The loaded level as the race-side script functions reach it. Scripts may call any of them between races, so
// every function first asks here for the level and its focus racer and falls back to its empty result when
// either is missing. Also the table between the profile's long car-model names and the scripts' short ones.

#include "Core/Math.h"

#include <string>
#include <string_view>

class CPLevel;
class RacerObject;

namespace GameScripts {

/// The level when one is loaded; null without a level and for a level whose load failed.
CPLevel* LoadedLevel();
/// The racer the "player" functions act on (the one the chase camera follows); null without a loaded level.
RacerObject* FocusRacer();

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
