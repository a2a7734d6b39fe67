#pragma once
// The scene's side of the hook tables below it. Game objects attach their particle systems and move their physics
// bodies; the renderer takes light records, terrain candidates and new decal geometry; the script functions load
// descriptions, draw objects in the running renderer's frame and set its fade. Each entry finds the singleton it
// needs at call time, so it is safe to install before they exist: until then the calls do nothing.
//
// The copies, materials, world matrices and animations of the parts are not hooks: the part classes implement
// IPGamePart (Core/GamePart.h).

/// Assigns the scene's entries of GameObjectHooks, RenderHooks and ScriptServices; installing again changes
/// nothing. Called once from the application's service table; tests call it in their set-up.
void InstallSceneServices();
