#pragma once
// The keyframe files of part animations: named tracks of timed matrices that descriptions attach to the parts of
// a tree by name.

#include "Core/Object.h"

#include <string>
#include <unordered_map>

class CPPartAnimation;

/// The tracks of "Data\Animations\" + `fileName` by lower-cased part name (a later track of a name replaces an
/// earlier one). Empty when the file cannot be read or is malformed (logged).
std::unordered_map<std::string, CountedPtr<CPPartAnimation>> LoadPartAnimations(const std::string& fileName);
