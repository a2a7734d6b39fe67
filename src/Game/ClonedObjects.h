#pragma once
// The copies that scripts make of game objects (Clone). A script holds only a handle, so the copies are kept here
// and deleted together when the game shuts down, before the descriptions and materials they share.

#include "Core/GameObject.h"

#include <cstddef>

/// A new object with the source's name, filled by CPGameObject::CopyFrom and attached to no parent; null (nothing
/// kept) when the copy is refused.
CPGameObject* CloneGameObject(CPGameObject& source);
/// Deletes every copy made so far.
void DeleteClonedObjects();
size_t ClonedObjectCount();
