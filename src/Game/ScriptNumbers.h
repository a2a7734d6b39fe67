#pragma once
// Numbers between scripts and the game: what no float holds is refused, logged, before it reaches a position, an
// angle or a size; results are pushed as a run of numbers.

#include "Core/Math.h"

#include <initializer_list>

struct lua_State;

namespace GameScripts {

/// True when every value is finite and within float range; else logs "<function>: <value> is not a usable number"
/// and returns false, so the caller changes nothing.
bool FiniteArgs(const char* function, std::initializer_list<double> values);

/// Script numbers as a position or direction (each narrowed to float; check them with FiniteArgs first).
Vector3 ToVector(double x, double y, double z);

/// Pushes the values in order; returns their count (a host function's result count).
int PushNumbers(lua_State* L, std::initializer_list<float> values);

} // namespace GameScripts
