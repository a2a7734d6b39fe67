#pragma once
// The animated mesh form that descriptions name: its first file builds the object tree (each object an animated
// part playing morph frames shared through the animation cache) and its further files add one animation each to
// that tree. The installer hands these readers and the keyframe files' reader to the description manager.

#include "Core/GameObject.h"
#include "Scene/DescriptionFile.h"
#include "Scene/KeyframeFile.h"

#include <cstdint>
#include <string>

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
