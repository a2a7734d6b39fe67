#pragma once
// The game's script functions that this folder provides, by family; GameScriptTables.cpp binds them by name.
// Each follows Script/ScriptArgs.h: arguments are read and checked before any C++ object exists.

#include <lua.hpp>

namespace GameScripts {

/// Reads nothing, changes nothing, returns nothing (names whose feature the game never had).
int DoNothing(lua_State* L);

// Car-part catalogue.
int GetWeaponInfo(lua_State* L);
int GetMineInfo(lua_State* L);
int GetSuperWeaponInfo(lua_State* L);
int GetBumperInfo(lua_State* L);
int GetEquipmentInfo(lua_State* L);
int GetArmorInfo(lua_State* L);
int GetEngineInfo(lua_State* L);
int GetWeaponNames(lua_State* L);
int GetMineNames(lua_State* L);
int GetSuperWeaponNames(lua_State* L);
int GetBumperNames(lua_State* L);
int GetEquipmentNames(lua_State* L);
int GetArmorNames(lua_State* L);
int GetEngineNames(lua_State* L);
int IsValidGameDataName(lua_State* L);

// Profiles and saves.
int SetPlayerName(lua_State* L);
int GetPlayerName(lua_State* L);
int SetProfileName(lua_State* L);
int GetProfileName(lua_State* L);
int InitPlayer(lua_State* L);
int NewPlayer(lua_State* L);
int SaveGame(lua_State* L);
int LoadGame(lua_State* L);
int GetSaves(lua_State* L);
int DeleteSave(lua_State* L);

// Money and shop.
int SetMoney(lua_State* L);
int GetMoney(lua_State* L);
int GetCarInfo(lua_State* L);
int SetCarInfo(lua_State* L);
int CommitCarSettings(lua_State* L);
int AutoSetting(lua_State* L);

// Settings, sound and music.
int GetSoundVolume(lua_State* L);
int SetSoundVolume(lua_State* L);
int GetMusicVolume(lua_State* L);
int SetMusicVolume(lua_State* L);
int GetMouse(lua_State* L);
int SetMouse(lua_State* L);
int GetBrightness(lua_State* L);
int GetCurrentResolution(lua_State* L);
int SetDifficulty(lua_State* L);
int GetDifficult(lua_State* L);
int IsWeather(lua_State* L);
int SetTemp(lua_State* L);
int GetTemp(lua_State* L);
int PlayMusicNoLoop(lua_State* L);
int StopPlayingMusic(lua_State* L);
int StopSounds(lua_State* L);
int GetMusicName(lua_State* L);

// Key bindings.
int GetActionNames(lua_State* L);
int SetAssignKey(lua_State* L);
int SetAction(lua_State* L);

// Interface elements: windows, texts and edit boxes by name; the menu keys.
int SetWindowVisible(lua_State* L);
int SetWindowPosition(lua_State* L);
int SetWindowPositionShop(lua_State* L);
int GetWindowPosition(lua_State* L);
int SetText(lua_State* L);
int SetTextString(lua_State* L);
int SetTextPosition(lua_State* L);
int GetTextPosition(lua_State* L);
int SetEditBoxText(lua_State* L);
int EditBoxProcessKey(lua_State* L);
int EditBoxTextLength(lua_State* L);
int GetEditBoxText(lua_State* L);
int SetFont(lua_State* L);
int SetFontString(lua_State* L);
int SetWindowSize(lua_State* L);
int DeselectCurrentButton(lua_State* L);
int IMenuRight(lua_State* L);
int IMenuLeft(lua_State* L);

// Game objects.
int SetPosition(lua_State* L);
int GetPosition(lua_State* L);
int SetRotation(lua_State* L);
int GetBBoxInfo(lua_State* L);
int Clone(lua_State* L);
int GetSplineLineCount(lua_State* L);

// The race HUD.
int SetCursor(lua_State* L);
int GetCursor(lua_State* L);
int EngineState(lua_State* L);
int UpdateScore(lua_State* L);
int InitGameInterface(lua_State* L);

// The race HUD and race path during a race: they read the loaded level and its player's racer.
int UpdateTime(lua_State* L);
int UpdateGameInterface(lua_State* L);
int GetFov1(lua_State* L);
int GetFov2(lua_State* L);
int GetSplineLinePoint(lua_State* L);
int GetClosestLineCenter(lua_State* L);
int GetPlayerSplineAngle(lua_State* L);

} // namespace GameScripts
