// Scripts switch the chase camera's mode, set two renderer strengths, stop and restart the global timer, show the
// next mission checkpoint, play films on the two video players and switch the difficulty. Five score names are
// placeholders that the game's menus still call: they answer with fixed values.

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Game/GameDataFiles.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Render/Render.h"
#include "Render/ResourceName.h"
#include "Render/VideoPlayer.h"
#include "Script/ScriptArgs.h"

#include <string>

namespace GameScripts {
namespace {

namespace {

// Films play as tasks of this priority: after the race's physics, before the level's update.
constexpr int32_t kVideoPriority = 400;

void SetRenderStrength(lua_State* L, const char* function, float CPRender::*member)
{
    const double value = ArgNumber(L, 1);
    CPRender* render = GetRender();
    if (render && FiniteArgs(function, {value}))
        render->*member = static_cast<float>(value);
}

// Opens a film on a player and runs it as a task. A name that leaves the video folder, or a film that does not
// open, plays nothing.
template <class Open>
void PlayOn(VideoPlayer* player, const char* function, std::string_view file, bool loop, Open&& open)
{
    if (!player)
        return;
    if (!IsPlainResourceName(file)) {
        LogError("%s: \"%s\" is not a file of the video folder; nothing plays", function, Excerpt(file).c_str());
        return;
    }
    if (Failed(open(std::string(file))))
        return;
    if (loop)
        player->SetLoop(true);
    player->SetPriority(kVideoPriority);
    if (TaskKernel* kernel = GetTaskKernel())
        kernel->AddTask(player);
}

// The loop flag is optional and loops when left out; an explicit false leaves the player's flag as it was.
bool LoopArgument(lua_State* L)
{
    return ArgIsMissing(L, 2) || ArgFlag(L, 2);
}

void StopPlayer(VideoPlayer* player)
{
    if (player && player->IsRunning())
        player->Stop();
}

} // namespace

int SetCameraPlayer(lua_State* L)
{
    const bool second = ArgFlag(L, 1);
    if (CPLevel* level = CurrentLevel(LevelUse::Loaded))
        level->SetCameraMode(second ? 1 : 0);
    return 0;
}

int GetCameraPlayer(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    if (!level)
        return 0;
    PushNumber(L, level->cameraMode);
    return 1;
}

int SetLightCoeff(lua_State* L)
{
    SetRenderStrength(L, "SetLightCoeff", &CPRender::m_lightCoefficient);
    return 0;
}

int SetRadialBlur(lua_State* L)
{
    SetRenderStrength(L, "SetRadialBlur", &CPRender::m_radialBlur);
    return 0;
}

// Time-driven updates stand still from this pass on: the timer no longer runs and this pass's step is gone.
int StopGlobalTimer(lua_State*)
{
    if (CPGlobalTimer* timer = GetGlobalTimer(); timer && timer->IsRunning())
        timer->Stop();
    g_frameTime = 0;
    return 0;
}

// The kernel starts the timer again, which re-reads its clock, so the stopped time is not counted.
int StartGlobalTimer(lua_State*)
{
    CPGlobalTimer* timer = GetGlobalTimer();
    if (TaskKernel* kernel = GetTaskKernel(); timer && kernel)
        kernel->AddTask(timer);
    return 0;
}

int ShowCheckPoint(lua_State*)
{
    if (CPLevel* level = CurrentLevel(LevelUse::Loaded))
        level->ShowNextCheckpoint();
    return 0;
}

int PlayVideo(lua_State* L)
{
    const std::string_view file = ArgText(L, 1);
    const bool loop = LoopArgument(L);
    VideoPlayer* player = GetVideoPlayer();
    PlayOn(player, "PlayVideo", file, loop, [player](const std::string& name) { return player->Open(name, false); });
    return 0;
}

int PlayVideoNoSound(lua_State* L)
{
    const std::string_view file = ArgText(L, 1);
    const bool loop = LoopArgument(L);
    VideoPlayer* player = GetVideoPlayer();
    PlayOn(player, "PlayVideoNoSound", file, loop,
           [player](const std::string& name) { return player->Open(name, true); });
    return 0;
}

int PlayVideo1(lua_State* L)
{
    const std::string_view file = ArgRequiredText(L, 1);
    VideoPlayer1* player = GetVideoPlayer1();
    PlayOn(player, "PlayVideo1", file, true, [player](const std::string& name) { return player->Open(name); });
    return 0;
}

int StopVideo(lua_State*)
{
    StopPlayer(GetVideoPlayer());
    return 0;
}

int StopVideo1(lua_State*)
{
    StopPlayer(GetVideoPlayer1());
    return 0;
}

int SetDifficult(lua_State* L)
{
    const bool easy = ArgFlag(L, 1);
    if (CPGameData* data = GetGameData()) {
        data->easyMode = easy;
        LoadCoefficients(*data);
    }
    return 0;
}

int GetDifficulty(lua_State* L)
{
    PushFlag(L, Config::cam_speed != 0);
    return 1;
}

int AddScore(lua_State* L)
{
    PushNumber(L, ArgNumber(L, 1));
    return 1;
}

int GetScore(lua_State* L)
{
    const CPGameData* data = GetGameData();
    PushNumber(L, data ? data->kills : 0);
    return 1;
}

int IsInTable(lua_State* L)
{
    PushFlag(L, false);
    return 1;
}

int SetScoreLine(lua_State*) { return 0; }

int GetScoreLine(lua_State* L)
{
    PushText(L, "");
    PushNumber(L, 0);
    return 2;
}

} // namespace

ScriptFunctionTable ViewClockScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetRadialBlur", SetRadialBlur, {2, 0}},
        {"SetCameraPlayer", SetCameraPlayer, {2, 1}},
        {"AddScore", AddScore, {2, 3}},
        {"GetScore", GetScore, {2, 4}},
        {"IsInTable", IsInTable, {2, 5}},
        {"SetScoreLine", SetScoreLine, {2, 6}},
        {"GetScoreLine", GetScoreLine, {2, 7}},
        {"PlayVideo", PlayVideo, {2, 13}},
        {"PlayVideoNoSound", PlayVideoNoSound, {2, 14}},
        {"PlayVideo1", PlayVideo1, {2, 15}},
        {"StopVideo", StopVideo, {2, 16}},
        {"StopVideo1", StopVideo1, {2, 17}},
        {"ShowCheckPoint", ShowCheckPoint, {2, 20}},
        {"StopGlobalTimer", StopGlobalTimer, {2, 35}},
        {"StartGlobalTimer", StartGlobalTimer, {2, 36}},
        {"SetDifficult", SetDifficult, {2, 38}},
        {"GetDifficulty", GetDifficulty, {2, 39}},
        {"SetLightCoeff", SetLightCoeff, {2, 46}},
        {"GetCameraPlayer", GetCameraPlayer, {2, 47}},
    };
    return functions;
}

} // namespace GameScripts
