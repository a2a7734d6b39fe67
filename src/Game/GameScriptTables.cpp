#include "Game/GameScriptTables.h"

#include "Base/Log.h"
#include "Input/InputInstall.h"
#include "Game/GameScriptRoutines.h"

namespace {

// Entries marked "race" or "interface" are filled by those parts of the game; until they are,
// scripts find those names unbound.
const ScriptFunction kTable1[] = {
    {"SetPlayerName", GameScripts::SetPlayerName},
    {"ChangeGameCamera", GameScripts::ChangeGameCamera},
    {"GetPlayerName", GameScripts::GetPlayerName},
    {"PlayerApplyImpulse", nullptr}, // race
    {"PlayerNitro", nullptr}, // race
    {"SetTemp", GameScripts::SetTemp},
    {"SetFOV", GameScripts::SetFOV},
    {"GetPlayerSpeed", nullptr}, // race
    {"SetMotionBlur", GameScripts::SetMotionBlur},
    {"SetCamera", GameScripts::SetCamera},
    {"SetKills", GameScripts::SetKills},
    {"GetAICount", GameScripts::GetAICount},
    {"InitPlayer", GameScripts::InitPlayer},
    {"Shot", GameScripts::Shot},
    {"GetEnemyData", GameScripts::GetEnemyData},
    {"StopScript", GameScripts::StopScript},
    {"CrossPlayerRay", nullptr}, // race
    {"ClearTimer", GameScripts::ClearTimer},
    {"SetActions", GameScripts::SetActions},
    {"PlaySpecialSound3D", GameScripts::PlaySpecialSound3D},
    {"PlaySpecialSound", GameScripts::PlaySpecialSound},
    {"UpdateInterface", GameScripts::UpdateInterface},
    {"CreateInterface", GameScripts::CreateInterface},
    {"ActivateInterface", GameScripts::ActivateInterface},
    {"DeactivateInterface", DeactivateObject},
    {"SetDefaultCamera", GameScripts::SetDefaultCamera},
    {"InitLevel", GameScripts::InitLevel},
    {"StartLevel", GameScripts::StartLevel},
    {"StopLevel", nullptr}, // race
    {"DeleteLevel", GameScripts::DeleteLevel},
    {"SetCameraPos", GameScripts::SetCameraPos},
    {"SetCameraZAngle", GameScripts::SetCameraZAngle},
    {"SetCarParams", GameScripts::SetCarParams},
    {"SetWeaponPos", nullptr}, // race
    {"CrossInterfaceRay", GameScripts::CrossInterfaceRay},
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
    {"UpdateInterfaceBuffers", GameScripts::UpdateInterfaceBuffers},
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
    {"GetCurrentMission", GameScripts::GetCurrentMission},
    {"SetCurrentMission", GameScripts::SetCurrentMission},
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
    {"ActivateAbilities", GameScripts::ActivateAbilities},
    {"SetPlayersPanel", GameScripts::SetPlayersPanel},
    {"NewPlayer", GameScripts::NewPlayer},
    {"IMenuRight", GameScripts::IMenuRight},
    {"IMenuLeft", GameScripts::IMenuLeft},
    {"GetRoundsNumber", GameScripts::GetRoundsNumber},
    {"GetCurrentRound", GameScripts::GetCurrentRound},
    {"SetNumRounds", GameScripts::SetNumRounds},
    {"SetEditBoxText", GameScripts::SetEditBoxText},
    {"EditBoxTextLength", GameScripts::EditBoxTextLength},
    {"EditBoxProcessKey", GameScripts::EditBoxProcessKey},
    {"GetEditBoxText", GameScripts::GetEditBoxText},
    {"UpdateRoundsTime", GameScripts::UpdateRoundsTime},
    {"GetTime", GameScripts::GetTime},
    {"CreateArrow", GameScripts::DoNothing},
    {"DrawArrow", GameScripts::DoNothing},
    {"GetAIPositions", GameScripts::GetAIPositions},
    {"SaveActions", SaveActions},
    {"LoadActions", LoadActions},
    {"SetPosition", GameScripts::SetPosition},
    {"GetPosition", GameScripts::GetPosition},
    {"SetRotation", GameScripts::SetRotation},
    {"GetBBoxInfo", GameScripts::GetBBoxInfo},
    {"Explosion", GameScripts::Explosion},
    {"GetLevelSize", GameScripts::GetLevelSize},
    {"CheckVisible", GameScripts::CheckVisible},
    {"SetFont", GameScripts::SetFont},
    {"SetFontString", GameScripts::SetFontString},
    {"DeselectCurrentButton", GameScripts::DeselectCurrentButton},
    {"GetCameraPositions", GameScripts::GetCameraPositions},
    {"GetCameraZAngle", GameScripts::GetCameraZAngle},
    {"IsPlayerMoveForward", nullptr}, // race
    {"GetLight", GameScripts::GetLight},
    {"SetLight", GameScripts::SetLight},
    {"SilentActivateInterface", GameScripts::SilentActivateInterface},
    {"GetPlayerSplineAngle", nullptr}, // interface
    {"SetProfileName", GameScripts::SetProfileName},
    {"GetProfileName", GameScripts::GetProfileName},
    {"UpdateSoundPosition", GameScripts::UpdateSoundPosition},
    {"GetSplineLinePoint", nullptr}, // interface
    {"GetSplineLineCount", GameScripts::GetSplineLineCount},
    {"AddBonus", nullptr}, // race
    {"EraseBonus", nullptr}, // race
    {"GetBonusList", nullptr}, // race
    {"GetClosestLineCenter", nullptr}, // interface
    {"DirectionalExplosion", GameScripts::DirectionalExplosion},
    {"StartLighting", GameScripts::StartLighting},
    {"UpdateTrasser", GameScripts::UpdateTrasser},
    {"DrawLine", GameScripts::DrawLine},
    {"StopPlayerCar", nullptr}, // race
    {"GetPlayerDirection", nullptr}, // race
    {"GetPlayerMass", nullptr}, // race
    {"SetAbilitiesCount", GameScripts::SetAbilitiesCount},
    {"LockPlayers", nullptr}, // race
    {"LockPlayer", nullptr}, // race
    {"CheckIntersection", nullptr}, // race
    {"ThrowPlayer", nullptr}, // race
    {"GetNearestFerranePlayer", nullptr}, // race
    {"GetNearestAzurinePlayer", nullptr}, // race
    {"ApplyImpulse", nullptr}, // race
    {"GetBonusesCount", nullptr}, // race
    {"ClearBonuses", nullptr}, // race
    {"ClearLevelTimers", GameScripts::ClearLevelTimers},
    {"SetUpdateTime", GameScripts::SetUpdateTime},
    {"SetPlayerType", GameScripts::SetPlayerType},
    {"GetNumRacesPassed", GameScripts::GetNumRacesPassed},
    {"SetNumRacesPassed", GameScripts::SetNumRacesPassed},
    {"ClearGameData", GameScripts::ClearGameData},
    {"GetRecords", GameScripts::GetRecords},
    {"GetCurrentRace", GameScripts::GetCurrentMission},
    {"SetCurrentRace", GameScripts::SetCurrentMission},
    {"CheckPlayerRecords", GameScripts::CheckPlayerRecords},
    {"SaveScore", GameScripts::SaveScore},
    {"SetRoundTime", GameScripts::SetRoundTime},
    {"GetRoundTime", GameScripts::GetRoundTime},
    {"SetWindowSize", GameScripts::SetWindowSize},
    {"GetPlayerDamage", nullptr}, // race
    {"GetAIDamage", nullptr}, // race
    {"SetMaxAbilityCount", GameScripts::SetMaxAbilityCount},
    {"GetPlayerMana", GameScripts::GetPlayerMana},
    {"SetPlayerMana", GameScripts::SetPlayerMana},
    {"Clone", GameScripts::Clone},
    {"IsPlayerDead", nullptr}, // race
    {"GetHelthBarCoord", GameScripts::GetHelthBarCoord},
    {"SetLevelStarted", GameScripts::SetLevelStarted},
    {"SetLensFlare", GameScripts::SetLensFlare},
    {"SetTimeBonus", nullptr}, // race
    {"GetFullTime", GameScripts::GetFullTime},
    {"Pup", GameScripts::Pup},
    {"Pdown", GameScripts::Pdown},
    {"Pleft", GameScripts::Pleft},
    {"Pright", GameScripts::Pright},
    {"GetObjectSpeed", nullptr}, // race
    {"StopSpecialSound", GameScripts::StopSpecialSound},
    {"IsSpecialSoundPlaying", GameScripts::IsSpecialSoundPlaying},
    {"IsRaceStarted", GameScripts::IsRaceStarted},
    {"IsWeather", GameScripts::IsWeather},
    {"IsLightLeft", nullptr}, // race
    {"IsDarkLeft", nullptr}, // race
    {"GetTemp", GameScripts::GetTemp},
    {"IsPlayerMovingBackwards", nullptr}, // race
    {"SetLevelTransportCount", GameScripts::SetLevelTransportCount},
    {"StopPlayingMusic", GameScripts::StopPlayingMusic},
    {"IsDead", nullptr}, // race
    {"UpdateActions", UpdateActions},
    {"IsInGloom", nullptr}, // race
    {"IsDamageMsg", nullptr}, // race
    {"GetPlayerSlide", nullptr}, // race
    {"InitWarning", GameScripts::InitWarning},
    {"GetNitro", nullptr}, // race
    {"IsNitro", nullptr}, // race
    {"SetReversed", GameScripts::SetReversed},
    {"IsLevelStarted", GameScripts::IsLevelStarted},
    {"SetPlaceToFinish", GameScripts::SetPlaceToFinish},
    {"GetTimeBest", GameScripts::GetTimeBest},
    {"GetCheckpointTime", GameScripts::GetCheckpointTime},
    {"GetPoints", GameScripts::GetPoints},
    {"SetPoints", GameScripts::SetPoints},
    {"GetTextPosition", GameScripts::GetTextPosition},
    {"SetTextPosition", GameScripts::SetTextPosition},
    {"IsSingleMode", nullptr}, // race
    {"IsFileExists", GameScripts::IsFileExists},
    {"GetTextureSize", GameScripts::GetTextureSize},
    {"GoURL", GameScripts::GoURL},
    {nullptr, nullptr},
};

const ScriptFunction kTable2[] = {
    {"SetRadialBlur", nullptr}, // race
    {"SetCameraPlayer", nullptr}, // race
    {"SetBrake", GameScripts::SetBrake},
    {"AddScore", nullptr}, // race
    {"GetScore", nullptr}, // race
    {"IsInTable", nullptr}, // race
    {"SetScoreLine", nullptr}, // race
    {"GetScoreLine", nullptr}, // race
    {"PlayerShot", GameScripts::PlayerShot},
    {"Jump", GameScripts::Jump},
    {"SetCursor", GameScripts::SetCursor},
    {"EngineState", GameScripts::EngineState},
    {"GetCursor", GameScripts::GetCursor},
    {"PlayVideo", nullptr}, // race
    {"PlayVideoNoSound", nullptr}, // race
    {"PlayVideo1", nullptr}, // race
    {"StopVideo", nullptr}, // race
    {"StopVideo1", nullptr}, // race
    {"UpdateScore", GameScripts::UpdateScore},
    {"UpdateTime", nullptr}, // interface
    {"ShowCheckPoint", nullptr}, // race
    {"KillPlayer", GameScripts::KillPlayer},
    {"DamagePlayer", GameScripts::DamagePlayer},
    {"SetShot", GameScripts::SetShot},
    {"SetMineShot", GameScripts::SetMineShot},
    {"IsRigid", GameScripts::IsRigid},
    {"StartAnimation", GameScripts::StartAnimation},
    {"FindObject", GameScripts::FindObject},
    {"SetCurrentWeapon", GameScripts::SetCurrentWeapon},
    {"SetPrevWeapon", GameScripts::SetPrevWeapon},
    {"SetNextWeapon", GameScripts::SetNextWeapon},
    {"GetRealCarInfo", GameScripts::GetRealCarInfo},
    {"GetWindowPosition", GameScripts::GetWindowPosition},
    {"InitGameInterface", GameScripts::InitGameInterface},
    {"UpdateGameInterface", nullptr}, // interface
    {"StopGlobalTimer", nullptr}, // race
    {"StartGlobalTimer", nullptr}, // race
    {"ClearGlobalTimer", GameScripts::ClearTimer},
    {"SetDifficult", nullptr}, // race
    {"GetDifficulty", nullptr}, // race
    {"SetObjectVisible", GameScripts::SetObjectVisible},
    {"ActivateAbilitiesAI", GameScripts::ActivateAbilitiesAI},
    {"GetPlayerSpeedAI", GameScripts::GetPlayerSpeedAI},
    {"PlayerNitroAI", GameScripts::PlayerNitroAI},
    {"SetAbilitiesCountAI", GameScripts::SetAbilitiesCountAI},
    {"GetPlayerDirectionAI", GameScripts::GetPlayerDirectionAI},
    {"SetLightCoeff", nullptr}, // race
    {"GetCameraPlayer", nullptr}, // race
    {"Spawn", GameScripts::Spawn},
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
