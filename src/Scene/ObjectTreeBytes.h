#pragma once
// What a game-object tree keeps in memory, for the account of what the engine holds for scripts
// (Script/ScriptHeldMemory.h). An estimate: exact for the arrays that grow with a mesh, a fixed amount for the
// small records that every node carries.

#include <cstddef>

class CPGameObject;

/// Bytes the tree under `root` keeps: each node with its name and small records, and each node's render part (a
/// mesh with its arrays, any other part by its size).
size_t ObjectTreeBytes(const CPGameObject& root);
