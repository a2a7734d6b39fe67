// Settings the options menu changes (the Config globals, written back at shutdown), the time scale, the volumes
// (heard at once on what plays), the sound effects and music.

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Music.h"
#include "Core/Sound.h"
#include "Core/TextNumbers.h"
#include "Core/Timer.h"
#include "Game/GameScriptTables.h"
#include "Script/ScriptArgs.h"
#include "Sound/SoundServices.h"

#include <cmath>
#include <string>

namespace {

// Values outside 0 to 1 pass as they are; only what no setting can hold is refused.
bool FiniteArgument(lua_State* L, const char* function, double& value)
{
    value = ArgNumber(L, 1);
    if (std::isfinite(value) && std::fabs(value) <= 3.4e38)
        return true;
    LogError("%s: %g is refused; the setting stays as it is", function, value);
    return false;
}

// A volume outside 0 to 1 is stored as it is, but said, since the volume curve turns back up beyond 1.
bool VolumeArgument(lua_State* L, const char* function, double& value)
{
    if (!FiniteArgument(L, function, value))
        return false;
    if (value < 0 || value > 1)
        LogError("%s: %g is outside 0..1; it is used as it is", function, value);
    return true;
}

} // namespace

namespace GameScripts {
namespace {

int GetSoundVolume(lua_State* L) { return PushNumber(L, Config::soundVolume); }
int GetMusicVolume(lua_State* L) { return PushNumber(L, Config::musicVolume); }
int GetMouse(lua_State* L) { return PushNumber(L, Config::mouse); }
int GetBrightness(lua_State* L) { return PushNumber(L, Config::plane); }
int GetCurrentResolution(lua_State* L) { return PushNumber(L, Config::screenWidth); }
int GetTemp(lua_State* L) { return PushNumber(L, g_timeScale); }

// The sound system stores the setting and applies it to every live sound; without one no sound plays.
int SetSoundVolume(lua_State* L)
{
    double value;
    if (!VolumeArgument(L, "SetSoundVolume", value))
        return 0;
    if (SoundSystem* sounds = GetSoundSystem())
        sounds->SetSoundVolume(static_cast<float>(value));
    else
        Config::soundVolume = static_cast<float>(value);
    return 0;
}

// The playing track changes its volume at once, with or without a sound system.
int SetMusicVolume(lua_State* L)
{
    double value;
    if (!VolumeArgument(L, "SetMusicVolume", value))
        return 0;
    if (SoundSystem* sounds = GetSoundSystem()) {
        sounds->SetMusicVolume(static_cast<float>(value));
    } else {
        Config::musicVolume = static_cast<float>(value);
        if (CPMusic* music = GetMusic())
            music->SetVolume(Config::musicVolume);
    }
    return 0;
}

int SetMouse(lua_State* L)
{
    double value;
    if (FiniteArgument(L, "SetMouse", value))
        Config::mouse = static_cast<float>(value);
    return 0;
}

int SetTemp(lua_State* L)
{
    double value;
    if (FiniteArgument(L, "SetTemp", value))
        g_timeScale = static_cast<float>(value);
    return 0;
}

int SetDifficulty(lua_State* L)
{
    Config::cam_speed = FloatToIntSaturated(ArgNumber(L, 1));
    return 0;
}

int GetDifficult(lua_State* L)
{
    const CPGameData* data = GetGameData();
    return PushNumber(L, data && data->easyMode ? 1 : 0);
}

int IsWeather(lua_State* L)
{
    PushFlag(L, Config::weather != 0);
    return 1;
}

int PlayMusicNoLoop(lua_State* L)
{
    if (!ArgIsText(L, 1)) {
        LogError("PlayMusicNoLoop: the argument is not a file name; nothing is played");
        return 0;
    }
    if (CPMusic* music = GetMusic())
        RunGuarded(L, "PlayMusicNoLoop", [&] {
            music->Play(std::string(ArgText(L, 1)), false);
            music->Start();
        });
    return 0;
}

int StopSounds(lua_State*)
{
    StopEverySound();
    return 0;
}

int GetMusicName(lua_State* L)
{
    std::string name;
    if (CPMusic* music = GetMusic())
        RunGuarded(L, "GetMusicName", [&] { name = music->TrackName(); });
    PushText(L, name);
    return 1;
}

int StopPlayingMusic(lua_State* L)
{
    if (CPMusic* music = GetMusic())
        RunGuarded(L, "StopPlayingMusic", [&] { music->Stop(); });
    return 0;
}

} // namespace

ScriptFunctionTable SettingsScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetTemp", SetTemp, {1, 5}},
        {"StopSounds", StopSounds, {1, 74}},
        {"PlayMusicNoLoop", PlayMusicNoLoop, {1, 75}},
        {"GetSoundVolume", GetSoundVolume, {1, 76}},
        {"SetSoundVolume", SetSoundVolume, {1, 77}},
        {"GetMusicVolume", GetMusicVolume, {1, 78}},
        {"SetMusicVolume", SetMusicVolume, {1, 79}},
        {"GetMouse", GetMouse, {1, 80}},
        {"SetMouse", SetMouse, {1, 81}},
        {"GetBrightness", GetBrightness, {1, 82}},
        {"GetMusicName", GetMusicName, {1, 84}},
        {"GetCurrentResolution", GetCurrentResolution, {1, 97}},
        {"SetDifficulty", SetDifficulty, {1, 99}},
        {"GetDifficult", GetDifficult, {1, 100}},
        {"IsWeather", IsWeather, {1, 198}},
        {"GetTemp", GetTemp, {1, 201}},
        {"StopPlayingMusic", StopPlayingMusic, {1, 204}},
    };
    return functions;
}

} // namespace GameScripts
