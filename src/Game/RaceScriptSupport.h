#pragma once
// What the race-side script functions share: the level they act on, its focus racer and chase camera (null when
// there is none, so that every function can fall back to its empty result), and the objects that scripts create
// but nothing else owns (the level of InitLevel, the screens of CreateInterface, the bolts of StartLighting),
// released at shutdown.

class CPCamera;
class ProcessSpawner;
class CPLevel;
class RacerObject;

namespace GameScripts {

/// The loaded level, or null.
CPLevel* RaceLevelOrNull();
/// The racer the "player" functions act on: the level's focus racer; null without a level or focus racer.
RacerObject* FocusRacerOrNull();
/// The level's chase camera; null without a level or camera.
CPCamera* ChaseCameraOrNull();

/// Where GoURL sends the pages it opens (tests record them); null restores the desktop's opener.
void SetUrlSpawner(ProcessSpawner* spawner);

/// Deletes the level that InitLevel made, if it still exists (a level made elsewhere is left to its owner).
void DeleteScriptLevel();
/// Deletes the camera SetDefaultCamera made, which leaves its layer.
void DeleteDefaultCamera();
/// Deletes every screen CreateInterface made.
void DeleteScriptScreens();
/// Deletes every bolt StartLighting made that is still held.
void DeleteScriptBolts();
/// All of the above: the application's shutdown (before the interface manager goes) and the tests' teardown.
void ReleaseRaceScriptObjects();

} // namespace GameScripts
