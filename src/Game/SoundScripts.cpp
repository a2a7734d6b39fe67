// Scripts play, place, stop and query the named sound effects of the sound system. The system remembers every name
// it is asked for and charges the new ones to the asking script's account: each function asks for the room of a new
// name before the look-up, and one that would take that account past its share is a script error that adds nothing.

#include "Core/Sound.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptNumbers.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"

#include <string>

namespace {

CountedPtr<CNSound> NamedSound(std::string_view name)
{
    SoundSystem* system = GetSoundSystem();
    return system ? system->GetSound(std::string(name)) : CountedPtr<CNSound>();
}

/// What looking `name` up would add to what the sound system holds.
size_t LookUpBytes(std::string_view name)
{
    SoundSystem* system = GetSoundSystem();
    return system ? system->LookUpBytes(std::string(name)) : 0;
}

/// A playing sound starts again from its beginning; a stopped one resumes where it stopped.
void Restart(CNSound& sound, int32_t flags)
{
    if (sound.IsPlaying()) {
        sound.Stop();
        sound.Rewind();
    }
    sound.Play(0, flags);
}

} // namespace

namespace GameScripts {
namespace {

int PlaySpecialSound(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    RequireScriptHeldRoom(L, LookUpBytes(name), "PlaySpecialSound");
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        Restart(*sound, 0);
    return 0;
}

// Loop and keep count only as booleans: a script's 1 or 0 in their place is not a flag.
int PlaySpecialSound3D(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    const double x = ArgNumber(L, 2), y = ArgNumber(L, 3), z = ArgNumber(L, 4);
    const bool loop = ArgIsFlag(L, 5) && ArgFlag(L, 5);
    const bool keep = ArgIsFlag(L, 6) && ArgFlag(L, 6);
    if (!FiniteArgs("PlaySpecialSound3D", {x, y, z})) {
        PushFlag(L, false);
        return 1;
    }
    RequireScriptHeldRoom(L, LookUpBytes(name), "PlaySpecialSound3D");
    bool started = true;
    if (const CountedPtr<CNSound> sound = NamedSound(name)) {
        GetSoundSystem()->SetSoundPosition(sound, ToVector(x, y, z), {});
        if (keep && sound->IsPlaying())
            started = false;
        else
            Restart(*sound, loop ? CNSound::kLooping : 0);
    }
    PushFlag(L, started);
    return 1;
}

int UpdateSoundPosition(lua_State* L)
{
    const std::string_view name = ArgText(L, 1);
    const double x = ArgNumber(L, 2), y = ArgNumber(L, 3), z = ArgNumber(L, 4);
    const bool moving = ArgIsNumber(L, 5) && ArgIsNumber(L, 6) && ArgIsNumber(L, 7);
    const double vx = moving ? ArgNumber(L, 5) : 0, vy = moving ? ArgNumber(L, 6) : 0,
                 vz = moving ? ArgNumber(L, 7) : 0;
    if (!FiniteArgs("UpdateSoundPosition", {x, y, z, vx, vy, vz}))
        return 0;
    RequireScriptHeldRoom(L, LookUpBytes(name), "UpdateSoundPosition");
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        GetSoundSystem()->SetSoundPosition(sound, ToVector(x, y, z), ToVector(vx, vy, vz));
    return 0;
}

int StopSpecialSound(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    RequireScriptHeldRoom(L, LookUpBytes(name), "StopSpecialSound");
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        sound->Stop();
    return 0;
}

int IsSpecialSoundPlaying(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    RequireScriptHeldRoom(L, LookUpBytes(name), "IsSpecialSoundPlaying");
    bool playing = false;
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        playing = sound->IsPlaying();
    PushFlag(L, playing);
    return 1;
}

} // namespace

ScriptFunctionTable SoundScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"PlaySpecialSound3D", PlaySpecialSound3D, {1, 19}},
        {"PlaySpecialSound", PlaySpecialSound, {1, 20}},
        {"UpdateSoundPosition", UpdateSoundPosition, {1, 140}},
        {"StopSpecialSound", StopSpecialSound, {1, 195}},
        {"IsSpecialSoundPlaying", IsSpecialSoundPlaying, {1, 196}},
    };
    return functions;
}

} // namespace GameScripts
