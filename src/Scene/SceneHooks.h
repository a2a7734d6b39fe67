#pragma once
// Connects the game-object tree and the renderer to this folder's parts: mesh objects, sprites and lights are
// copied for a new owner, mesh objects take their owner's world matrix and materials, particle systems learn their
// object, physics data is copied and moved with its object; the frame takes light records, the ground decal its
// terrain candidates and new geometry. The description manager installs them when it is created.

/// Fills the scene's entries of the game objects' and the renderer's hook tables. Entries that other kinds share (render-part copy,
/// material) hand the kinds they do not know to whatever was installed before; installing twice changes nothing.
void InstallSceneHooks();
