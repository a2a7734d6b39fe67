#pragma once
// Readers of the animation files that descriptions name: the animated mesh form, whose first file builds the
// object tree (each object an animated part playing morph frames shared through the animation cache) and whose
// further files add one animation each to that tree, and the keyframe files of part animations.

#include "Core/GameObject.h"
#include "Scene/DescriptionFile.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CPPartAnimation;
class DataFile;
class DescriptionManager;

/// Hands these readers to the manager's animated descriptions and `animation` keys.
void InstallAnimationReaders(DescriptionManager& manager);

/// The tree of an animated mesh's first file, read at the file's position (its root record). Empty, logged with
/// the file's name, when the file is malformed; what was made by then belongs to the current load.
CountedPtr<CPGameObject> ReadAnimatedObject(DataFile& file, DescriptionFile& description, int32_t baseLayer,
                                            const std::string& animationName);
/// Adds a further file's animations to `root` and its descendants; the file stands after the root's name.
void AddObjectAnimations(DataFile& file, CPGameObject& root, const std::string& animationName);
/// The tracks of "Data\Animations\" + `fileName` by lower-cased part name (a later track of a name replaces an
/// earlier one). Empty when the file cannot be read or is malformed (logged).
std::unordered_map<std::string, CountedPtr<CPPartAnimation>> LoadPartAnimations(const std::string& fileName);
