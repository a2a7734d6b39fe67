#pragma once
// Connects the game-object tree to the animation classes of this folder: keyframe tracks are copied for a new
// target and get their loop flag, and animated parts receive animation requests, are copied for a new owner and
// wear materials. Called once at start-up (tests call it in their set-up).

/// Fills the track and animation entries of the game objects' hook table. The render-part copy and material
/// entries keep whatever another filler put there for the other kinds.
void InstallAnimationHooks();
