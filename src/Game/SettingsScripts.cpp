// Settings the options menu changes (the Config globals, written back at shutdown), the time scale, the volumes
// (heard at once on what plays), the sound effects and music.

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Music.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Game/GameScriptTables.h"
#include "Script/ScriptArgs.h"
#include "Sound/SoundServices.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

// A value for a setting is judged by the rule that reads the setting from config.cfg (ConfigRegistry.h), so that
// what a script sets is what the next start keeps: no number, or a value the file's line would be refused for,
// leaves the setting as it is, with a log line. Numeric strings are numbers, as everywhere in the scripts.
bool NumberArgument(lua_State* L, const char* function, const std::string& current, double& value)
{
    if (!ArgIsNumeric(L, 1)) {
        LogError("%s: the argument is not a number; the setting keeps %s", function, current.c_str());
        return false;
    }
    value = ArgNumber(L, 1);
    return true;
}

void LogRefused(const char* function, double value, const std::string& refusal, const std::string& current)
{
    // 0/0 is a NaN with its sign bit set, which "%g" would show as "-nan".
    LogError("%s: %g %s; the setting keeps %s", function, std::isnan(value) ? std::fabs(value) : value,
             refusal.c_str(), current.c_str());
}

bool FloatSettingArgument(lua_State* L, const char* function, const char* setting, float current, float& result)
{
    double value = 0;
    if (!NumberArgument(L, function, FloatSettingText(current), value))
        return false;
    std::string refusal;
    const std::optional<float> judged = JudgeFloatSetting(setting, value, refusal);
    if (!judged) {
        LogRefused(function, value, refusal, FloatSettingText(current));
        return false;
    }
    result = *judged;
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
    float value;
    if (!FloatSettingArgument(L, "SetSoundVolume", "soundVolume", Config::soundVolume, value))
        return 0;
    if (SoundSystem* sounds = GetSoundSystem())
        sounds->SetSoundVolume(value);
    else
        Config::soundVolume = value;
    return 0;
}

// The playing track changes its volume at once, with or without a sound system.
int SetMusicVolume(lua_State* L)
{
    float value;
    if (!FloatSettingArgument(L, "SetMusicVolume", "musicVolume", Config::musicVolume, value))
        return 0;
    if (SoundSystem* sounds = GetSoundSystem()) {
        sounds->SetMusicVolume(value);
    } else {
        Config::musicVolume = value;
        if (CPMusic* music = GetMusic())
            music->SetVolume(Config::musicVolume);
    }
    return 0;
}

int SetMouse(lua_State* L)
{
    float value;
    if (FloatSettingArgument(L, "SetMouse", "mouse", Config::mouse, value))
        Config::mouse = value;
    return 0;
}

// The time scale is no setting (nothing writes it), but no number and what a float cannot hold are refused alike.
int SetTemp(lua_State* L)
{
    double value = 0;
    if (!NumberArgument(L, "SetTemp", FloatSettingText(g_timeScale), value))
        return 0;
    if (std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max())
        g_timeScale = static_cast<float>(value);
    else
        LogRefused("SetTemp", value, "is out of the range of a float", FloatSettingText(g_timeScale));
    return 0;
}

int SetDifficulty(lua_State* L)
{
    double value = 0;
    const std::string current = std::to_string(Config::cam_speed);
    if (!NumberArgument(L, "SetDifficulty", current, value))
        return 0;
    std::string refusal;
    if (const std::optional<int32_t> judged = JudgeIntSetting(value, refusal))
        Config::cam_speed = *judged;
    else
        LogRefused("SetDifficulty", value, refusal, current);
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
