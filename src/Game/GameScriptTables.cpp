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
    {"PlayerApplyImpulse", GameScripts::PlayerApplyImpulse},
    {"PlayerNitro", GameScripts::PlayerNitro},
    {"SetTemp", GameScripts::SetTemp},
    {"SetFOV", nullptr}, // race
    {"GetPlayerSpeed", GameScripts::GetPlayerSpeed},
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
    {"AddEnemy", GameScripts::AddEnemy},
    {"GetPlayerPosition", GameScripts::GetPlayerPosition},
    {"GetPositionForEnemy", GameScripts::GetPositionForEnemy},
    {"GetEnemyType", GameScripts::GetEnemyType},
    {"LoadMissionInfo", GameScripts::LoadMissionInfo},
    {"GetCheckPointInfo", GameScripts::GetCheckPointInfo},
    {"IsEnemySourceNear", GameScripts::IsEnemySourceNear},
    {"GetCheckPointsCount", GameScripts::GetCheckPointsCount},
    {"UpdateInterfaceBuffers", nullptr}, // race
    {"SetLevelTime", GameScripts::SetLevelTime},
    {"SetBonus", GameScripts::SetBonus},
    {"CommitCarSettings", GameScripts::CommitCarSettings},
    {"SmartBomb", GameScripts::SmartBomb},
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
    {"ChangeCheckpointPosition", GameScripts::ChangeCheckpointPosition},
    {"AutoSetting", GameScripts::AutoSetting},
    {"GetCurrentResolution", GameScripts::GetCurrentResolution},
    {"DumpAIInfo", GameScripts::DoNothing},
    {"SetDifficulty", GameScripts::SetDifficulty},
    {"GetDifficult", GameScripts::GetDifficult},
    {"GetActiveCar", GameScripts::GetActiveCar},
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
    {"IsPlayerMoveForward", GameScripts::IsPlayerMoveForward},
    {"GetLight", nullptr}, // race
    {"SetLight", nullptr}, // race
    {"SilentActivateInterface", nullptr}, // race
    {"GetPlayerSplineAngle", nullptr}, // interface
    {"SetProfileName", GameScripts::SetProfileName},
    {"GetProfileName", GameScripts::GetProfileName},
    {"UpdateSoundPosition", nullptr}, // race
    {"GetSplineLinePoint", nullptr}, // interface
    {"GetSplineLineCount", GameScripts::GetSplineLineCount},
    {"AddBonus", GameScripts::AddBonus},
    {"EraseBonus", GameScripts::EraseBonus},
    {"GetBonusList", GameScripts::GetBonusList},
    {"GetClosestLineCenter", nullptr}, // interface
    {"DirectionalExplosion", nullptr}, // race
    {"StartLighting", nullptr}, // race
    {"UpdateTrasser", nullptr}, // race
    {"DrawLine", nullptr}, // race
    {"StopPlayerCar", GameScripts::StopPlayerCar},
    {"GetPlayerDirection", GameScripts::GetPlayerDirection},
    {"GetPlayerMass", GameScripts::GetPlayerMass},
    {"SetAbilitiesCount", nullptr}, // race
    {"LockPlayers", GameScripts::LockPlayers},
    {"LockPlayer", GameScripts::LockPlayer},
    {"CheckIntersection", GameScripts::CheckIntersection},
    {"ThrowPlayer", GameScripts::ThrowPlayer},
    {"GetNearestFerranePlayer", GameScripts::GetNearestFerranePlayer},
    {"GetNearestAzurinePlayer", GameScripts::GetNearestAzurinePlayer},
    {"ApplyImpulse", GameScripts::ApplyImpulse},
    {"GetBonusesCount", GameScripts::GetBonusesCount},
    {"ClearBonuses", GameScripts::ClearBonuses},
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
    {"GetPlayerDamage", GameScripts::GetPlayerDamage},
    {"GetAIDamage", GameScripts::GetAIDamage},
    {"SetMaxAbilityCount", nullptr}, // race
    {"GetPlayerMana", nullptr}, // race
    {"SetPlayerMana", nullptr}, // race
    {"Clone", GameScripts::Clone},
    {"IsPlayerDead", GameScripts::IsPlayerDead},
    {"GetHelthBarCoord", nullptr}, // interface
    {"SetLevelStarted", nullptr}, // race
    {"SetLensFlare", nullptr}, // race
    {"SetTimeBonus", GameScripts::SetTimeBonus},
    {"GetFullTime", nullptr}, // race
    {"Pup", nullptr}, // race
    {"Pdown", nullptr}, // race
    {"Pleft", nullptr}, // race
    {"Pright", nullptr}, // race
    {"GetObjectSpeed", GameScripts::GetObjectSpeed},
    {"StopSpecialSound", nullptr}, // race
    {"IsSpecialSoundPlaying", nullptr}, // race
    {"IsRaceStarted", nullptr}, // race
    {"IsWeather", GameScripts::IsWeather},
    {"IsLightLeft", GameScripts::IsLightLeft},
    {"IsDarkLeft", GameScripts::IsDarkLeft},
    {"GetTemp", GameScripts::GetTemp},
    {"IsPlayerMovingBackwards", nullptr}, // race
    {"SetLevelTransportCount", nullptr}, // race
    {"StopPlayingMusic", GameScripts::StopPlayingMusic},
    {"IsDead", GameScripts::IsDead},
    {"UpdateActions", UpdateActions},
    {"IsInGloom", GameScripts::IsInGloom},
    {"IsDamageMsg", GameScripts::IsDamageMsg},
    {"GetPlayerSlide", GameScripts::GetPlayerSlide},
    {"InitWarning", nullptr}, // race
    {"GetNitro", GameScripts::GetNitro},
    {"IsNitro", GameScripts::IsNitro},
    {"SetReversed", nullptr}, // race
    {"IsLevelStarted", nullptr}, // race
    {"SetPlaceToFinish", nullptr}, // race
    {"GetTimeBest", nullptr}, // race
    {"GetCheckpointTime", nullptr}, // race
    {"GetPoints", nullptr}, // race
    {"SetPoints", nullptr}, // race
    {"GetTextPosition", GameScripts::GetTextPosition},
    {"SetTextPosition", GameScripts::SetTextPosition},
    {"IsSingleMode", GameScripts::IsSingleMode},
    {"IsFileExists", nullptr}, // race
    {"GetTextureSize", nullptr}, // race
    {"GoURL", nullptr}, // race
    {nullptr, nullptr},
};

const ScriptFunction kTable2[] = {
    {"SetRadialBlur", GameScripts::SetRadialBlur},
    {"SetCameraPlayer", GameScripts::SetCameraPlayer},
    {"SetBrake", nullptr}, // race
    {"AddScore", GameScripts::AddScore},
    {"GetScore", GameScripts::GetScore},
    {"IsInTable", GameScripts::IsInTable},
    {"SetScoreLine", GameScripts::SetScoreLine},
    {"GetScoreLine", GameScripts::GetScoreLine},
    {"PlayerShot", nullptr}, // race
    {"Jump", nullptr}, // race
    {"SetCursor", GameScripts::SetCursor},
    {"EngineState", GameScripts::EngineState},
    {"GetCursor", GameScripts::GetCursor},
    {"PlayVideo", GameScripts::PlayVideo},
    {"PlayVideoNoSound", GameScripts::PlayVideoNoSound},
    {"PlayVideo1", GameScripts::PlayVideo1},
    {"StopVideo", GameScripts::StopVideo},
    {"StopVideo1", GameScripts::StopVideo1},
    {"UpdateScore", GameScripts::UpdateScore},
    {"UpdateTime", nullptr}, // interface
    {"ShowCheckPoint", GameScripts::ShowCheckPoint},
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
    {"UpdateGameInterface", nullptr}, // interface
    {"StopGlobalTimer", GameScripts::StopGlobalTimer},
    {"StartGlobalTimer", GameScripts::StartGlobalTimer},
    {"ClearGlobalTimer", nullptr}, // race
    {"SetDifficult", GameScripts::SetDifficult},
    {"GetDifficulty", GameScripts::GetDifficulty},
    {"SetObjectVisible", nullptr}, // race
    {"ActivateAbilitiesAI", nullptr}, // race
    {"GetPlayerSpeedAI", nullptr}, // race
    {"PlayerNitroAI", nullptr}, // race
    {"SetAbilitiesCountAI", nullptr}, // race
    {"GetPlayerDirectionAI", nullptr}, // race
    {"SetLightCoeff", GameScripts::SetLightCoeff},
    {"GetCameraPlayer", GameScripts::GetCameraPlayer},
    {"Spawn", nullptr}, // race
    {"GetFov1", nullptr}, // interface
    {"GetFov2", nullptr}, // interface
    {nullptr, nullptr},
};
int Unbound(const ScriptFunction* table)
{
    int count = 0;
    for (; table->name; ++table)
        count += table->function ? 0 : 1;
    return count;
}

} // namespace

const ScriptFunction* GameScriptTable1() { return kTable1; }
const ScriptFunction* GameScriptTable2() { return kTable2; }

void InstallGameScripts()
{
    SetGameScriptFunctions(0, kTable1);
    SetGameScriptFunctions(1, kTable2);
    static bool reported = false;
    if (!reported) {
        reported = true;
        GetLogFile()->Print(1, "Game script functions: %d of the first table and %d of the second are not bound yet",
                            Unbound(kTable1), Unbound(kTable2));
    }
}
