/*
 * Lists the script functions the game exposes by name in two tables and hands both to the script
 * layer. Each table is an array of name and routine pairs that ends with an entry whose name is
 * null. A null routine leaves that name unbound for scripts, and DoNothing gives a name that runs
 * but has no effect. InstallGameScripts registers the first table under index 0 and the second
 * under index 1, then logs, on its first call only, how many names in each table still lack a
 * routine. GameScriptTable1 and GameScriptTable2 return the same arrays for code that walks them
 * itself.
 */
#include "Game/GameScriptTables.h"

#include "Base/Log.h"
#include "Input/InputInstall.h"
#include "Game/GameScriptRoutines.h"

namespace {

// Entries marked "race" or "interface" are filled by those parts of the game; until they are,
// scripts find those names unbound.
const ScriptFunction kTable1[] = {
    {"SetPlayerName", GameScripts::SetPlayerName},
    {"ChangeGameCamera", nullptr}, // race
    {"GetPlayerName", GameScripts::GetPlayerName},
    {"PlayerApplyImpulse", nullptr}, // race
    {"PlayerNitro", nullptr}, // race
    {"SetTemp", GameScripts::SetTemp},
    {"SetFOV", nullptr}, // race
    {"GetPlayerSpeed", nullptr}, // race
    {"SetMotionBlur", nullptr}, // race
    {"SetCamera", nullptr}, // race
    {"SetKills", nullptr}, // race
    {"GetAICount", nullptr}, // race
    {"InitPlayer", GameScripts::InitPlayer},
    {"Shot", nullptr}, // race
    {"GetEnemyData", nullptr}, // race
    {"StopScript", nullptr}, // race
    {"CrossPlayerRay", nullptr}, // race
    {"ClearTimer", nullptr}, // race
    {"SetActions", nullptr}, // race
    {"PlaySpecialSound3D", nullptr}, // race
    {"PlaySpecialSound", nullptr}, // race
    {"UpdateInterface", nullptr}, // race
    {"CreateInterface", nullptr}, // race
    {"ActivateInterface", nullptr}, // race
    {"DeactivateInterface", DeactivateObject},
    {"SetDefaultCamera", nullptr}, // race
    {"InitLevel", nullptr}, // race
    {"StartLevel", nullptr}, // race
    {"StopLevel", nullptr}, // race
    {"DeleteLevel", nullptr}, // race
    {"SetCameraPos", nullptr}, // race
    {"SetCameraZAngle", nullptr}, // race
    {"SetCarParams", nullptr}, // race
    {"SetWeaponPos", nullptr}, // race
    {"CrossInterfaceRay", nullptr}, // race
    {"GetWeaponInfo", GameScripts::GetWeaponInfo},
    {"GetMineInfo", GameScripts::GetMineInfo},
    {"GetSuperWeaponInfo", GameScripts::GetSuperWeaponInfo},
    {"GetBumperInfo", GameScripts::GetBumperInfo},
    {"GetEquipmentInfo", GameScripts::GetEquipmentInfo},
    {"GetArmorInfo", GameScripts::GetArmorInfo},
    {"GetEngineInfo", GameScripts::GetEngineInfo},
    {"GetWeaponNames", GameScripts::GetWeaponNames},
    {"GetMineNames", GameScripts::GetMineNames},
    {"GetSuperWeaponNames", GameScripts::GetSuperWeaponNames},
    {"GetBumperNames", GameScripts::GetBumperNames},
    {"GetEquipmentNames", GameScripts::GetEquipmentNames},
    {"GetArmorNames", GameScripts::GetArmorNames},
    {"GetEngineNames", GameScripts::GetEngineNames},
    {"SetWindowVisible", GameScripts::SetWindowVisible},
    {"SetWindowPosition", GameScripts::SetWindowPosition},
    {"GetWindowPosition", GameScripts::DoNothing}, // replaced by the second table
    {"SetText", GameScripts::SetText},
    {"SetTextString", GameScripts::SetTextString},
    {"SaveLog", SaveLog},
    {"GetCarInfo", GameScripts::GetCarInfo},
    {"SetCarInfo", GameScripts::SetCarInfo},
    {"SetMoney", GameScripts::SetMoney},
    {"GetMoney", GameScripts::GetMoney},
    {"IsValidGameDataName", GameScripts::IsValidGameDataName},
    {"AddEnemy", nullptr}, // race
    {"GetPlayerPosition", nullptr}, // race
    {"GetPositionForEnemy", nullptr}, // race
    {"GetEnemyType", nullptr}, // race
    {"LoadMissionInfo", nullptr}, // race
    {"GetCheckPointInfo", nullptr}, // race
    {"IsEnemySourceNear", nullptr}, // race
    {"GetCheckPointsCount", nullptr}, // race
    {"UpdateInterfaceBuffers", nullptr}, // race
    {"SetLevelTime", nullptr}, // race
    {"SetBonus", nullptr}, // race
    {"CommitCarSettings", GameScripts::CommitCarSettings},
    {"SmartBomb", nullptr}, // race
    {"SetWindowPositionShop", GameScripts::SetWindowPositionShop},
    {"StopSounds", GameScripts::StopSounds},
    {"PlayMusicNoLoop", GameScripts::PlayMusicNoLoop},
    {"GetSoundVolume", GameScripts::GetSoundVolume},
    {"SetSoundVolume", GameScripts::SetSoundVolume},
    {"GetMusicVolume", GameScripts::GetMusicVolume},
    {"SetMusicVolume", GameScripts::SetMusicVolume},
    {"GetMouse", GameScripts::GetMouse},
    {"SetMouse", GameScripts::SetMouse},
    {"GetBrightness", GameScripts::GetBrightness},
    {"SetBrightness", GameScripts::DoNothing},
    {"GetMusicName", GameScripts::GetMusicName},
    {"GetActionNames", GameScripts::GetActionNames},
    {"SetCursor", GameScripts::DoNothing}, // replaced by the second table
    {"SetAssignKey", GameScripts::SetAssignKey},
    {"SetAction", GameScripts::SetAction},
    {"GetCurrentMission", nullptr}, // race
    {"SetCurrentMission", nullptr}, // race
    {"SaveGame", GameScripts::SaveGame},
    {"LoadGame", GameScripts::LoadGame},
    {"GetSaves", GameScripts::GetSaves},
    {"DeleteSave", GameScripts::DeleteSave},
    {"ChangeCheckpointPosition", nullptr}, // race
    {"AutoSetting", GameScripts::AutoSetting},
    {"GetCurrentResolution", GameScripts::GetCurrentResolution},
    {"DumpAIInfo", GameScripts::DoNothing},
    {"SetDifficulty", GameScripts::SetDifficulty},
    {"GetDifficult", GameScripts::GetDifficult},
    {"GetActiveCar", nullptr}, // race
    {"ActivateAbilities", nullptr}, // race
    {"SetPlayersPanel", nullptr}, // interface
    {"NewPlayer", GameScripts::NewPlayer},
    {"IMenuRight", GameScripts::IMenuRight},
    {"IMenuLeft", GameScripts::IMenuLeft},
    {"GetRoundsNumber", nullptr}, // race
    {"GetCurrentRound", nullptr}, // race
    {"SetNumRounds", nullptr}, // race
    {"SetEditBoxText", GameScripts::SetEditBoxText},
    {"EditBoxTextLength", GameScripts::EditBoxTextLength},
    {"EditBoxProcessKey", GameScripts::EditBoxProcessKey},
    {"GetEditBoxText", GameScripts::GetEditBoxText},
    {"UpdateRoundsTime", nullptr}, // race
    {"GetTime", nullptr}, // race
    {"CreateArrow", GameScripts::DoNothing},
    {"DrawArrow", GameScripts::DoNothing},
    {"GetAIPositions", nullptr}, // interface
    {"SaveActions", SaveActions},
    {"LoadActions", LoadActions},
    {"SetPosition", GameScripts::SetPosition},
    {"GetPosition", GameScripts::GetPosition},
    {"SetRotation", GameScripts::SetRotation},
    {"GetBBoxInfo", GameScripts::GetBBoxInfo},
    {"Explosion", nullptr}, // race
    {"GetLevelSize", nullptr}, // interface
    {"CheckVisible", nullptr}, // race
    {"SetFont", GameScripts::SetFont},
    {"SetFontString", GameScripts::SetFontString},
    {"DeselectCurrentButton", GameScripts::DeselectCurrentButton},
    {"GetCameraPositions", nullptr}, // race
    {"GetCameraZAngle", nullptr}, // race
    {"IsPlayerMoveForward", nullptr}, // race
    {"GetLight", nullptr}, // race
    {"SetLight", nullptr}, // race
    {"SilentActivateInterface", nullptr}, // race
    {"GetPlayerSplineAngle", GameScripts::GetPlayerSplineAngle},
    {"SetProfileName", GameScripts::SetProfileName},
    {"GetProfileName", GameScripts::GetProfileName},
    {"UpdateSoundPosition", nullptr}, // race
    {"GetSplineLinePoint", GameScripts::GetSplineLinePoint},
    {"GetSplineLineCount", GameScripts::GetSplineLineCount},
    {"AddBonus", nullptr}, // race
    {"EraseBonus", nullptr}, // race
    {"GetBonusList", nullptr}, // race
    {"GetClosestLineCenter", GameScripts::GetClosestLineCenter},
    {"DirectionalExplosion", nullptr}, // race
    {"StartLighting", nullptr}, // race
    {"UpdateTrasser", nullptr}, // race
    {"DrawLine", nullptr}, // race
    {"StopPlayerCar", nullptr}, // race
    {"GetPlayerDirection", nullptr}, // race
    {"GetPlayerMass", nullptr}, // race
    {"SetAbilitiesCount", nullptr}, // race
    {"LockPlayers", nullptr}, // race
    {"LockPlayer", nullptr}, // race
    {"CheckIntersection", nullptr}, // race
    {"ThrowPlayer", nullptr}, // race
    {"GetNearestFerranePlayer", nullptr}, // race
    {"GetNearestAzurinePlayer", nullptr}, // race
    {"ApplyImpulse", nullptr}, // race
    {"GetBonusesCount", nullptr}, // race
    {"ClearBonuses", nullptr}, // race
    {"ClearLevelTimers", nullptr}, // race
    {"SetUpdateTime", nullptr}, // race
    {"SetPlayerType", nullptr}, // race
    {"GetNumRacesPassed", nullptr}, // race
    {"SetNumRacesPassed", nullptr}, // race
    {"ClearGameData", nullptr}, // race
    {"GetRecords", nullptr}, // race
    {"GetCurrentRace", nullptr}, // race
    {"SetCurrentRace", nullptr}, // race
    {"CheckPlayerRecords", nullptr}, // race
    {"SaveScore", nullptr}, // race
    {"SetRoundTime", nullptr}, // race
    {"GetRoundTime", nullptr}, // race
    {"SetWindowSize", GameScripts::SetWindowSize},
    {"GetPlayerDamage", nullptr}, // race
    {"GetAIDamage", nullptr}, // race
    {"SetMaxAbilityCount", nullptr}, // race
    {"GetPlayerMana", nullptr}, // race
    {"SetPlayerMana", nullptr}, // race
    {"Clone", GameScripts::Clone},
    {"IsPlayerDead", nullptr}, // race
    {"GetHelthBarCoord", nullptr}, // interface
    {"SetLevelStarted", nullptr}, // race
    {"SetLensFlare", nullptr}, // race
    {"SetTimeBonus", nullptr}, // race
    {"GetFullTime", nullptr}, // race
    {"Pup", nullptr}, // race
    {"Pdown", nullptr}, // race
    {"Pleft", nullptr}, // race
    {"Pright", nullptr}, // race
    {"GetObjectSpeed", nullptr}, // race
    {"StopSpecialSound", nullptr}, // race
    {"IsSpecialSoundPlaying", nullptr}, // race
    {"IsRaceStarted", nullptr}, // race
    {"IsWeather", GameScripts::IsWeather},
    {"IsLightLeft", nullptr}, // race
    {"IsDarkLeft", nullptr}, // race
    {"GetTemp", GameScripts::GetTemp},
    {"IsPlayerMovingBackwards", nullptr}, // race
    {"SetLevelTransportCount", nullptr}, // race
    {"StopPlayingMusic", GameScripts::StopPlayingMusic},
    {"IsDead", nullptr}, // race
    {"UpdateActions", UpdateActions},
    {"IsInGloom", nullptr}, // race
    {"IsDamageMsg", nullptr}, // race
    {"GetPlayerSlide", nullptr}, // race
    {"InitWarning", nullptr}, // race
    {"GetNitro", nullptr}, // race
    {"IsNitro", nullptr}, // race
    {"SetReversed", nullptr}, // race
    {"IsLevelStarted", nullptr}, // race
    {"SetPlaceToFinish", nullptr}, // race
    {"GetTimeBest", nullptr}, // race
    {"GetCheckpointTime", nullptr}, // race
    {"GetPoints", nullptr}, // race
    {"SetPoints", nullptr}, // race
    {"GetTextPosition", GameScripts::GetTextPosition},
    {"SetTextPosition", GameScripts::SetTextPosition},
    {"IsSingleMode", nullptr}, // race
    {"IsFileExists", nullptr}, // race
    {"GetTextureSize", nullptr}, // race
    {"GoURL", nullptr}, // race
    {nullptr, nullptr},
};

// The second table has the same layout as the first and also ends with a null name. An entry's
// place is its index in the array: SetCursor sits at index 10 (SetRadialBlur is 0 and Jump is 9),
// which is the place {2, 10} that HudScriptFunctions gives it. Inserting or removing a line here
// shifts the index of every entry after it.
const ScriptFunction kTable2[] = {
    {"SetRadialBlur", nullptr}, // race
    {"SetCameraPlayer", nullptr}, // race
    {"SetBrake", nullptr}, // race
    {"AddScore", nullptr}, // race
    {"GetScore", nullptr}, // race
    {"IsInTable", nullptr}, // race
    {"SetScoreLine", nullptr}, // race
    {"GetScoreLine", nullptr}, // race
    {"PlayerShot", nullptr}, // race
    {"Jump", nullptr}, // race
    {"SetCursor", GameScripts::SetCursor},
    {"EngineState", GameScripts::EngineState},
    {"GetCursor", GameScripts::GetCursor},
    {"PlayVideo", nullptr}, // race
    {"PlayVideoNoSound", nullptr}, // race
    {"PlayVideo1", nullptr}, // race
    {"StopVideo", nullptr}, // race
    {"StopVideo1", nullptr}, // race
    {"UpdateScore", GameScripts::UpdateScore},
    {"UpdateTime", GameScripts::UpdateTime},
    {"ShowCheckPoint", nullptr}, // race
    {"KillPlayer", nullptr}, // race
    {"DamagePlayer", nullptr}, // race
    {"SetShot", nullptr}, // race
    {"SetMineShot", nullptr}, // race
    {"IsRigid", nullptr}, // race
    {"StartAnimation", nullptr}, // race
    {"FindObject", nullptr}, // race
    {"SetCurrentWeapon", nullptr}, // race
    {"SetPrevWeapon", nullptr}, // race
    {"SetNextWeapon", nullptr}, // race
    {"GetRealCarInfo", nullptr}, // race
    {"GetWindowPosition", GameScripts::GetWindowPosition},
    {"InitGameInterface", GameScripts::InitGameInterface},
    {"UpdateGameInterface", GameScripts::UpdateGameInterface},
    {"StopGlobalTimer", nullptr}, // race
    {"StartGlobalTimer", nullptr}, // race
    {"ClearGlobalTimer", nullptr}, // race
    {"SetDifficult", nullptr}, // race
    {"GetDifficulty", nullptr}, // race
    {"SetObjectVisible", nullptr}, // race
    {"ActivateAbilitiesAI", nullptr}, // race
    {"GetPlayerSpeedAI", nullptr}, // race
    {"PlayerNitroAI", nullptr}, // race
    {"SetAbilitiesCountAI", nullptr}, // race
    {"GetPlayerDirectionAI", nullptr}, // race
    {"SetLightCoeff", nullptr}, // race
    {"GetCameraPlayer", nullptr}, // race
    {"Spawn", nullptr}, // race
    {"GetFov1", GameScripts::GetFov1},
    {"GetFov2", GameScripts::GetFov2},
    {nullptr, nullptr},
};
// Counts the entries whose routine is null, walking until the entry with a null name. For example,
// a table of {"A", f}, {"B", nullptr}, {nullptr, nullptr} gives 1. A table holding only the
// terminating entry gives 0.
int Unbound(const ScriptFunction* table)
{
    // This is an int because the count is printed with %d; each table holds far fewer entries than
    // an int can count.
    int count = 0;
    // The loop stops on the name, not the routine, so bound and unbound entries are both walked.
    // The terminating entry itself is never counted.
    for (; table->name; ++table)
        count += table->function ? 0 : 1;
    // The result changes only when this file's arrays are edited, because the arrays are const.
    return count;
}

} // namespace

// Returns a pointer to a static array that lives for the whole program, so callers may keep it.
// Callers must stop at the entry with the null name, since no length is returned.
const ScriptFunction* GameScriptTable1() { return kTable1; }
// Same contract as GameScriptTable1, for the second table.
const ScriptFunction* GameScriptTable2() { return kTable2; }

// Registers both tables every time it is called. Only the log message below is limited to the
// first call.
void InstallGameScripts()
{
    // The first table goes under index 0, and the second table's entries go in after it.
    SetGameScriptFunctions(0, kTable1);
    // The second table is registered only after the first, under index 1.
    SetGameScriptFunctions(1, kTable2);
    // This function-local static persists across calls, so reinstalling the tables does not repeat
    // the message.
    static bool reported = false;
    // The message is printed only when no earlier call has printed it.
    if (!reported) {
        // The flag is set before printing, so a later call skips the message even if this one
        // logged nothing useful.
        reported = true;
        // The counts are computed only here, on the first call. They describe the null entries in
        // these arrays, not anything bound later by other parts of the game.
        GetLogFile()->Print(1, "Game script functions: %d of the first table and %d of the second are not bound yet",
                            Unbound(kTable1), Unbound(kTable2));
    }
}
