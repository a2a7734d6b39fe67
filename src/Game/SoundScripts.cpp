// Scripts play, place, stop and query the named sound effects of the sound system. The system remembers every name
// it is asked for and charges the new ones to the asking script's account: a look-up that takes that account past
// its share is a script error.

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
    const size_t held = ScriptHeldBytes();
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        Restart(*sound, 0);
    RefuseScriptHeldGrowth(L, held, "PlaySpecialSound");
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
    const size_t held = ScriptHeldBytes();
    bool started = true;
    if (const CountedPtr<CNSound> sound = NamedSound(name)) {
        GetSoundSystem()->SetSoundPosition(sound, ToVector(x, y, z), {});
        if (keep && sound->IsPlaying())
            started = false;
        else
            Restart(*sound, loop ? CNSound::kLooping : 0);
    }
    RefuseScriptHeldGrowth(L, held, "PlaySpecialSound3D");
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
    const size_t held = ScriptHeldBytes();
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        GetSoundSystem()->SetSoundPosition(sound, ToVector(x, y, z), ToVector(vx, vy, vz));
    RefuseScriptHeldGrowth(L, held, "UpdateSoundPosition");
    return 0;
}

int StopSpecialSound(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    const size_t held = ScriptHeldBytes();
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        sound->Stop();
    RefuseScriptHeldGrowth(L, held, "StopSpecialSound");
    return 0;
}

int IsSpecialSoundPlaying(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 1);
    const size_t held = ScriptHeldBytes();
    bool playing = false;
    if (const CountedPtr<CNSound> sound = NamedSound(name))
        playing = sound->IsPlaying();
    RefuseScriptHeldGrowth(L, held, "IsSpecialSoundPlaying");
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
