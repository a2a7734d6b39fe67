#pragma once
// What the race-side script functions share besides the level they act on (ScriptLevel.h): the objects that
// scripts create but nothing else owns (the level of InitLevel, the screens of CreateInterface, the bolts of
// StartLighting), released at shutdown, and where GoURL opens its pages.

class ProcessSpawner;

namespace GameScripts {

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
