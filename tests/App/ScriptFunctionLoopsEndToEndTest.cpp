// Every function a game script can call, each in an endless loop, ends as a script error within a few seconds and
// the game goes on. The rows are made at run time from what a script's state holds: the engine's and the game's
// registered functions, the library's globals and tables, and the methods of a file handle, so that a function
// added later gets a row with no change here; beside them, the loops that were found to stand the game still.
//
// The rows run in the game itself, in this process, on the sample game folder and the null device: a script "main"
// of the test's (the conductor) starts a race of the sample level with a profile, the HUD and a menu screen, and
// hands its handles to the rows. Each row is a script of its own, `while true do F(args) end` with the typical
// arguments of the table below (none for a function the table does not name), resumed by the task kernel as any
// script is. It must be killed with the error of its own bound (its pass's budget or deadline, or the share of what
// the engine holds for its script, met by its own function) within kRowBound, and the game must go on: the
// conductor keeps running its passes, mends what the row broke and makes a screen before the next row starts, and
// every script of the game folder's list that ran before the row still runs. Each row's script has a state, and so
// an account of what the engine holds for it, of its own: what one row made is no later row's concern. A row that does not come back, or makes the program's memory run away, ends the run with a message that
// names it, instead of freezing the suite or the machine.
//
// The rows are shared out among kShards suites (ShardN/ScriptFunctionLoops), which CTest runs as tests of their
// own, in parallel. Each row's outcome and time go to standard error as it ends. VX_LOOP_ROWS=name,name,... in the
// environment runs only the rows named, all in the first suite.

#include "InProcessGame.h"

#include "App/ScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Platform/Gfx/GfxWindow.h"
#include "Platform/Gfx/NullDevice.h"
#include "Platform/Process/ProcessSpawner.h"
#include "Platform/Window/GameWindow.h"
#include "Script/LuaScript.h"
#include "Script/ScriptFunctions.h"
#include "Script/ScriptManager.h"
#include "TestSupport/ThreadClock.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// The longest a row may take, from its first resumption to its end as a script error, on a sanitizer build: the
/// pass's deadline is 5 s, and an engine function running then may finish first. The game's thread is timed on a
/// LoadFreeClock, which leaves out its waits for a processor that other programs hold: a machine loaded by parallel
/// builds and tests stretches a row's time on the wall by as much as it likes, while the pass's deadline, counted on
/// the wall, only ends the row sooner.
constexpr std::chrono::seconds kRowBound{15};
/// A row still running after this long on the game thread's LoadFreeClock has hung: the run ends there, naming it.
constexpr std::chrono::seconds kHangLimit{60};
/// The memory the test program may reach while a row runs (a run holds about a gigabyte): a row that makes the
/// engine hold more and more ends the run before it takes the machine's memory.
constexpr size_t kMemoryLimit = size_t(4) << 30;
/// The suites the rows are shared out among, each a run of the game and a CTest test of its own.
constexpr int kShards = 8;

// ---------------------------------------------------------------------------------------------------------------
// The typical calls. `args` is the argument list of one call, evaluated at every turn; `prelude` runs once before
// the loop (one that ends with Update() starts the loop on a pass of its own, with a whole budget); `loop` replaces
// the call where the function cannot be called as F(args) for ever, with the reason in `why`. The conductor's
// handles are globals of every row: `hud` (the race's HUD screen), `screen` (the profile screen: the edit box
// "name", the buttons "ok" and "back", the window "cursor"), `player` and `rival` (the player's and an opponent's
// racer), `object` (a loaded crate), `beacon` (a loaded object with the animations "idle" and "pulse"), `x`, `y`
// and `z` (where the player's car stands) and `target` (an idle script of the test's). A file method's row calls it
// on `f`, a file opened for reading, unless its prelude opens another.
// ---------------------------------------------------------------------------------------------------------------

/// How a row must end.
enum class End {
    Bound,     ///< killed by the pass's bound (its budget or its deadline)
    AnyError,  ///< killed by a script error of any kind (the call may be refused at once)
    GameEnds,  ///< killed by the bound, and the game ends after it, as the function asks (run last in its suite)
};

struct TypicalCall {
    const char* name;
    const char* args = "";
    const char* prelude = "";
    const char* loop = nullptr;
    End end = End::Bound;
    const char* why = "";
};

const TypicalCall kTypicalCalls[] = {
    // The engine's and the game's functions.
    {"ActivateAbilitiesAI", "rival"},
    {"ActivateInterface", "hud"},
    {"ActivateObject", "object, 195"},
    {"AddBonus", "object, 1"},
    {"AddRef", "object"},
    {"AddScore", "10"},
    {"ApplyImpulse", "rival, 0, 0, 1"},
    {"ChangeCheckpointPosition", "x, y"},
    {"CheckIntersection", "x, y, z, 30"},
    {"CheckPlayerRecords", "1"},
    {"CheckString", "'text', 'more'"},
    {"CheckVisible", "object"},
    {"Clone", "object"},
    {"CreateInterface", "'results', 0"},
    {"CrossInterfaceRay", "160, 120"},
    {"CrossPlayerRay", "x, y, z + 10, x, y, z - 10"},
    {"DamagePlayer", "rival, 1"},
    {"DeactivateInterface", "screen"},
    {"DeactivateObject", "object"},
    {"DeleteSave", "'save5.sav'"},
    {"DeselectCurrentButton", "screen"},
    {"DirectionalExplosion", "'sparks', x, y, z, 0, 0, 1"},
    {"DrawDynamicObject", "object"},
    {"DrawLine", "0, 0, 0, 10, 10, 10"},
    {"EditBoxProcessKey", "screen, 'name', 65"},
    {"EditBoxTextLength", "screen, 'name'"},
    {"EngineState", "hud, true"},
    {"EraseBonus", "object"},
    {"Explosion", "'sparks', x, y, z"},
    {"FindObject", "object, 'crate'"},
    {"GetAIDamage", "'hawk1'"},
    {"GetArmorInfo", "'steel'"},
    {"GetBBoxInfo", "object"},
    {"GetBumperInfo", "'ram'"},
    {"GetCheckPointInfo", "1"},
    {"GetChildObject", "object, 'crate'"},
    {"GetClosestLineCenter", "x, y, z, 3"},
    {"GetCurrentCommand", "globalObject"},
    {"GetCurrentParams", "globalObject"},
    {"GetCursor", "screen"},
    {"GetEditBoxText", "screen, 'name'"},
    {"GetEnemyData", "'walker'"},
    {"GetEnemyType", "1, false"},
    {"GetEngineInfo", "'engine1'"},
    {"GetEquipmentInfo", "'analyzer'"},
    {"GetHelthBarCoord", "rival"},
    {"GetMineInfo", "'contact'"},
    {"GetNearestAzurinePlayer", "x, y, z"},
    {"GetNearestFerranePlayer", "x, y, z"},
    {"GetObjectSpeed", "player"},
    {"GetParentObject", "object"},
    {"GetPlayerDirectionAI", "rival"},
    {"GetPlayerMass", "player"},
    {"GetPlayerName", "player"},
    {"GetPlayerSpeedAI", "rival"},
    {"GetPosition", "object"},
    {"GetPositionForEnemy", "nil, nil, nil, 0, 0"},
    {"GetRecords", "1"},
    {"GetSplineLinePoint", "0"},
    {"GetSuperWeaponInfo", "'nuke'"},
    {"GetTextPosition", "hud, 'time'"},
    {"GetTextureSize", "'Data\\\\Textures\\\\hud.tga'"},
    {"GetWeaponInfo", "'lgun'"},
    {"GetWindowPosition", "hud, 'slot1'"},
    {"GoURL", "'Data\\\\rows\\\\site.url'"},
    {"InitGameInterface", "hud"},
    {"InitLevel", "'level1', false, false"},
    {"InitWarning", "50"},
    {"IsEnemySourceNear", "false, 'walker'"},
    {"IsFileExists", "'Data\\\\Video\\\\intro.avi'"},
    {"IsInGloom", "player"},
    {"IsPlayerDead", "'hawk1'"},
    {"IsRigid", "player"},
    {"IsSpecialSoundPlaying", "'change_weapon'"},
    {"IsValidGameDataName", "'lgun'"},
    {"Jump", "rival, 0, 0, 1"},
    {"KillAllTasks", "", "", nullptr, End::GameEnds, "it ends every task at the end of the pass: the game ends"},
    {"KillPlayer", "rival"},
    {"LoadActions", "'Actions.cfg'"},
    {"LoadGame", "'save0.sav'"},
    {"LoadMissionInfo", "'level1_run.txt'"},
    {"LoadRenderObject", "'crate.rdf', 195"},
    {"LockButton", "screen, 'ok'"},
    {"LockPlayer", "true"},
    {"LockPlayers", "true"},
    {"NewPlayer", "'hawk'"},
    {"PlayMusic", "'theme.ogg'"},
    {"PlayMusicNoLoop", "'race.ogg'"},
    {"PlaySpecialSound", "'change_weapon'"},
    {"PlaySpecialSound3D", "'change_weapon', x, y, z"},
    {"PlayVideo", "'intro.avi', false"},
    {"PlayVideo1", "'intro.avi'"},
    {"PlayVideoNoSound", "'intro.avi', false"},
    {"PlayerApplyImpulse", "0, 0, 1"},
    {"PlayerNitro", "1"},
    {"PlayerNitroAI", "rival, 1"},
    {"PointerToString", "object"},
    {"Release", "object"},
    {"SaveLog", "'rows.log'"},
    {"SendCommandByCategory", "'interface', 'row', ''"},
    {"SendCommandByName", "'main', 'row', ''"},
    {"SendCommandByObject", "object, 'row', ''"},
    {"SetAbilitiesCount", "3"},
    {"SetAbilitiesCountAI", "rival, 3"},
    {"SetAction", "'Up', 'Up', false"},
    {"SetActions", "true"},
    {"SetAnimation", "beacon, 'pulse', 1, 1, -1"},
    {"SetBonus", "x, y, 1"},
    {"SetBrake", "rival, true"},
    {"SetCamera", "false"},
    {"SetCameraPlayer", "false"},
    {"SetCameraPos", "0, 0, 10"},
    {"SetCameraZAngle", "0"},
    {"SetCarInfo", "GetCarInfo()"},
    {"SetCarParams", "rival, 1, 0"},
    {"SetCollision", "object, true"},
    {"SetCurrentMission", "1"},
    {"SetCurrentRace", "1"},
    {"SetCurrentWeapon", "player, 'lgun'"},
    {"SetCursor", "screen, 'cursor'"},
    {"SetDifficult", "false"},
    {"SetDifficulty", "1"},
    {"SetEditBoxText", "screen, 'name', 'ROWS'"},
    {"SetFOV", "60"},
    {"SetFade", "1"},
    {"SetFont", "hud, 'time', 'small', '00:00'"},
    {"SetFontString", "hud, 'time', 'small', 'hud_time'"},
    {"SetKills", "0"},
    {"SetLensFlare", "0, 0, 10"},
    {"SetLevelStarted", "true"},
    {"SetLevelTime", "1e6"},
    {"SetLevelTransportCount", "0"},
    {"SetLight", "GetLight()"},
    {"SetLightCoeff", "2"},
    {"SetMaxAbilityCount", "3"},
    {"SetMineShot", "rival, false"},
    {"SetMoney", "100000"},
    {"SetMotionBlur", "0"},
    {"SetMouse", "1"},
    {"SetMusicVolume", "0.5"},
    {"SetNextCommand", "globalObject"},
    {"SetNextWeapon", "player"},
    {"SetNumRacesPassed", "0"},
    {"SetNumRounds", "1"},
    {"SetObjectVisible", "object, true"},
    {"SetPTransformation", "object, 0, 0, 0, 0, 0, 0"},
    {"SetPlaceToFinish", "2"},
    {"SetPlayerMana", "0"},
    {"SetPlayerName", "'hawk'"},
    {"SetPlayerType", "false"},
    {"SetPoints", "0"},
    {"SetPosition", "object, 0, 0, 0"},
    {"SetPrevWeapon", "player"},
    {"SetProfileName", "'ROWS'"},
    {"SetRadialBlur", "0"},
    {"SetReversed", "false"},
    {"SetRotation", "object, 0, 0, 0"},
    {"SetRoundTime", "0"},
    {"SetShot", "rival, false"},
    {"SetSoundVolume", "0.5"},
    {"SetTemp", "1"},
    {"SetText", "hud, 'lap', 'Lap 1/1'"},
    {"SetTextPosition", "hud, 'lap', 24, 16"},
    {"SetTextString", "hud, 'message', 'hud_time'"},
    {"SetTimeBonus", "player"},
    {"SetUpdateTime", "true"},
    {"SetVisible", "object, true"},
    {"SetWeaponPos", "x, y, z, player"},
    {"SetWindowPosition", "hud, 'slot1', 300, 700"},
    {"SetWindowPositionShop", "hud, 'slot1', 300, 700"},
    {"SetWindowSize", "hud, 'slot1', 60, 40"},
    {"SetWindowVisible", "hud, 'slot1', true"},
    {"Shot", "'trasser11', player, 0, 0, 0"},
    {"SilentActivateInterface", "hud"},
    {"Spawn", "rival"},
    {"SplitString", "'one,two,three', ','"},
    {"StartAnimation", "beacon, 'pulse', 1"},
    {"StartLighting", "'tesla', x, y, z + 2, x + 5, y, z"},
    {"StopScript", "target"},
    {"StopSpecialSound", "'change_weapon'"},
    {"StringToPointer", "text", "local text = PointerToString(object)"},
    {"ThrowPlayer", "rival"},
    {"ToInt", "2.5"},
    {"UnlockButton", "screen, 'ok'"},
    {"Update", "", "", "pcall(Update)", End::Bound,
     "Update yields the pass; inside pcall it cannot, and the loop goes on"},
    {"UpdateGameInterface", "hud"},
    {"UpdateInterface", "hud"},
    {"UpdateInterfaceBuffers", "hud"},
    {"UpdateScore", "hud, 10"},
    {"UpdateSoundPosition", "'change_weapon', x, y, z"},
    {"UpdateTime", "hud"},
    {"UpdateTrasser", "bolt", "local bolt = StartLighting('tesla', x, y, z + 2, x + 5, y, z)"},

    // The library's base functions.
    {"assert", "true"},
    {"collectgarbage", "'collect'"},
    {"dofile", "'Data/rows/module.lua'"},
    {"error", "", "", "pcall(error, 'row')", End::Bound, "error always raises: the loop catches it"},
    {"getfenv", "1"},
    {"getmetatable", "'text'"},
    {"ipairs", "{ 1, 2, 3 }"},
    {"load", "function() return nil end"},
    {"loadfile", "'Data/rows/module.lua'"},
    {"loadstring", "'return 1'"},
    {"next", "{ a = 1 }"},
    {"pairs", "{ a = 1 }"},
    {"pcall", "type, 1"},
    {"print", "'row'"},
    {"rawequal", "1, 2"},
    {"rawget", "{ 1 }, 1"},
    {"rawset", "{}, 1, 2"},
    {"require", "'Data/rows/module'"},
    {"select", "'#', 1, 2, 3"},
    {"setfenv", "1, _G"},
    {"setmetatable", "{}, {}"},
    {"tonumber", "'12'"},
    {"tostring", "12"},
    {"type", "1"},
    {"unpack", "{ 1, 2, 3 }"},
    {"xpcall", "function() end, print"},
    // Coroutines.
    {"coroutine.create", "function() end"},
    {"coroutine.resume", "coroutine.create(function() end)"},
    {"coroutine.status", "co", "local co = coroutine.create(function() end)"},
    {"coroutine.wrap", "function() end"},
    {"coroutine.yield", "", "local co = coroutine.wrap(function() while true do coroutine.yield() end end)", "co()",
     End::Bound, "a yield of the script's own coroutine ends the script: the loop yields one of its own"},
    // Files. The default input is empty, and the default output is the test's.
    {"io.close", "io.open('Data/rows/out.txt', 'w')"},
    {"io.input", "io.stdin"},
    {"io.lines", "'Data/rows/lines.txt'"},
    {"io.open", "'Data/rows/lines.txt'"},
    {"io.output", "io.stdout"},
    {"io.read", "'*l'"},
    {"io.type", "io.stdout"},
    {"io.write", "'row'"},
    {"file:close", "", "", "io.open('Data/rows/lines.txt'):close()", End::Bound,
     "a file closes once: each turn opens its own"},
    {"file:flush", "", "local f = io.open('Data/rows/out.txt', 'w')"},
    {"file:read", "'*l'"},
    {"file:seek", "'set', 0"},
    {"file:setvbuf", "'full'"},
    {"file:write", "'row'", "local f = io.open('Data/rows/out.txt', 'w')"},
    // Numbers, text and tables.
    {"math.abs", "-0.5"}, {"math.acos", "0.5"}, {"math.asin", "0.5"}, {"math.atan", "0.5"}, {"math.atan2", "1, 2"},
    {"math.ceil", "0.5"}, {"math.cos", "0.5"}, {"math.cosh", "0.5"}, {"math.deg", "0.5"}, {"math.exp", "0.5"},
    {"math.floor", "0.5"}, {"math.fmod", "5, 3"}, {"math.frexp", "0.5"}, {"math.ldexp", "0.5, 3"},
    {"math.log", "0.5"}, {"math.log10", "0.5"}, {"math.max", "1, 2"}, {"math.min", "1, 2"}, {"math.mod", "5, 3"},
    {"math.modf", "1.5"}, {"math.pow", "2, 10"}, {"math.rad", "0.5"}, {"math.random", "1, 6"},
    {"math.randomseed", "1"}, {"math.sin", "0.5"}, {"math.sinh", "0.5"}, {"math.sqrt", "0.5"}, {"math.tan", "0.5"},
    {"math.tanh", "0.5"},
    {"os.date", "'%Y-%m-%d'"},
    {"os.difftime", "2, 1"},
    {"string.byte", "'abc', 1, 3"},
    {"string.char", "72, 105"},
    {"string.dump", "function() end"},
    {"string.find", "'hello world', 'wor'"},
    {"string.format", "'%d %s %5.2f', 1, 'x', 2.5"},
    {"string.gfind", "'one two', '%a+'"},
    {"string.gmatch", "'one two', '%a+'"},
    {"string.gsub", "'hello world', 'o', '0'"},
    {"string.len", "'abc'"},
    {"string.lower", "'ABC'"},
    {"string.match", "'key=value', '(%w+)=(%w+)'"},
    {"string.rep", "'ab', 3"},
    {"string.reverse", "'abc'"},
    {"string.sub", "'hello', 2, 4"},
    {"string.upper", "'abc'"},
    {"table.concat", "{ 'a', 'b', 'c' }, ','"},
    {"table.foreach", "{ a = 1 }, function() end"},
    {"table.foreachi", "{ 1, 2 }, function() end"},
    {"table.getn", "{ 1, 2 }"},
    {"table.insert", "t, 1", "local t = {}"},
    {"table.maxn", "{ 1, 2 }"},
    {"table.remove", "t", "local t = { 1, 2, 3 }"},
    {"table.setn", "", "", "pcall(table.setn, {}, 1)", End::Bound, "setn is obsolete: always an error"},
    {"table.sort", "{ 3, 1, 2 }"},
};

// ---------------------------------------------------------------------------------------------------------------
// The rows.
// ---------------------------------------------------------------------------------------------------------------

struct Row {
    std::string name;
    std::string code;
    End end = End::Bound;
    std::string why{}; ///< why the loop is not F(args), if it is not
};

const TypicalCall* FindTypicalCall(const std::string& name)
{
    for (const TypicalCall& call : kTypicalCalls)
        if (name == call.name)
            return &call;
    return nullptr;
}

/// The row of a function a script reaches as `callee` (a global, a library table's field or a file method).
Row FunctionRow(const std::string& name, const std::string& callee)
{
    const TypicalCall* typical = FindTypicalCall(name);
    Row row{name, "", typical ? typical->end : End::Bound, typical ? typical->why : ""};
    const std::string call =
        typical && typical->loop ? typical->loop : callee + "(" + (typical ? typical->args : "") + ")";
    // A file method's row has a file to call it on.
    const std::string file = name.rfind("file:", 0) == 0 ? "local f = io.open('Data/rows/lines.txt') " : "";
    row.code = file + (typical ? typical->prelude : "") + "\nwhile true do " + call + " end\n";
    return row;
}

/// The C functions a table holds under names, in name order.
std::vector<std::string> FunctionNames(lua_State* L, int table)
{
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
            names.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Every function of a game script's state, one row each: the registered engine and game functions, then what the
/// library's globals, its tables and a file handle's methods hold.
std::vector<Row> FunctionRows()
{
    InstallScriptTables();
    std::vector<Row> rows;
    std::set<std::string> engine;
    for (const ScriptFunction& function : ScriptFunctionsInOrder())
        if (engine.insert(function.name).second)
            rows.push_back(FunctionRow(function.name, function.name));

    CPLuaScript census;
    EXPECT_EQ(census.LoadCode("census", ""), S_OK);
    lua_State* L = census.GetState();
    for (const std::string& name : FunctionNames(L, LUA_GLOBALSINDEX))
        if (!engine.count(name))
            rows.push_back(FunctionRow(name, name));
    for (const char* library : {"coroutine", "io", "math", "os", "string", "table"}) {
        lua_getglobal(L, library);
        for (const std::string& name : FunctionNames(L, lua_gettop(L)))
            rows.push_back(FunctionRow(std::string(library) + "." + name, std::string(library) + "." + name));
        lua_pop(L, 1);
    }
    // A file's methods are what indexing a handle reaches.
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "stdout");
    if (lua_getmetatable(L, -1)) {
        lua_getfield(L, -1, "__index");
        if (lua_istable(L, -1))
            for (const std::string& name : FunctionNames(L, lua_gettop(L)))
                rows.push_back(FunctionRow("file:" + name, "f:" + name));
        lua_pop(L, 2);
    }
    lua_pop(L, 2);
    return rows;
}

/// An order of 1..n on which the library's quicksort (median of three, then a partition) makes a quadratic
/// number of comparisons: the sort is played against an adversary that fixes each value only when a comparison
/// needs it, always so that the pivot comes out next to the smallest. Every comparison between a fixed pivot and
/// values still open says "less", so runs of them are passed over in one step.
class QuicksortAdversary {
public:
    explicit QuicksortAdversary(int n) : m_value(n + 1, kOpen), m_at(n + 1), m_where(n + 1)
    {
        for (int p = 1; p <= n; ++p)
            m_at[p] = m_where[p] = p;
        Sort(1, n);
        for (int item = 1; item <= n; ++item)
            if (m_value[item] == kOpen)
                m_value[item] = m_next++;
    }

    /// The value at each position 1..n of the input, 1-based.
    std::vector<int> Order() const
    {
        std::vector<int> order;
        for (size_t p = 1; p < m_value.size(); ++p)
            order.push_back(m_value[p] + 1);
        return order;
    }
    long long Comparisons() const { return m_comparisons; }

private:
    static constexpr int kOpen = -1;

    bool Open(int item) const { return m_value[item] == kOpen; }
    void Fix(int item)
    {
        m_value[item] = m_next++;
        m_fixed.insert(m_where[item]);
    }
    bool Less(int x, int y)
    {
        ++m_comparisons;
        if (Open(x) && Open(y))
            Fix(x == m_candidate ? x : y);
        if (Open(x))
            m_candidate = x;
        else if (Open(y))
            m_candidate = y;
        return !Open(x) && (Open(y) || m_value[x] < m_value[y]);
    }
    void Swap(int p, int q)
    {
        const int a = m_at[p], b = m_at[q];
        m_at[p] = b;
        m_at[q] = a;
        m_where[b] = p;
        m_where[a] = q;
        m_fixed.erase(p);
        m_fixed.erase(q);
        if (!Open(a))
            m_fixed.insert(q);
        if (!Open(b))
            m_fixed.insert(p);
    }
    // The library's own steps, position for position.
    void Sort(int l, int u)
    {
        while (l < u) {
            if (Less(m_at[u], m_at[l]))
                Swap(l, u);
            if (u - l == 1)
                break;
            int i = (l + u) / 2;
            if (Less(m_at[i], m_at[l]))
                Swap(i, l);
            else if (Less(m_at[u], m_at[i]))
                Swap(i, u);
            if (u - l == 2)
                break;
            const int pivot = m_at[i];
            Swap(i, u - 1);
            i = l;
            int j = u - 1;
            for (;;) {
                while (Less(m_at[++i], pivot)) {
                }
                for (;;) {
                    if (!Open(pivot) && Open(m_at[j - 1])) {
                        const auto below = m_fixed.lower_bound(j - 1);
                        const int fixed = below == m_fixed.begin() ? 0 : *std::prev(below);
                        m_comparisons += j - 1 - fixed;
                        m_candidate = m_at[fixed + 1];
                        j = fixed + 1;
                    }
                    if (!Less(pivot, m_at[--j]))
                        break;
                }
                if (j < i)
                    break;
                Swap(i, j);
            }
            Swap(u - 1, i);
            if (i - l < u - i) {
                j = l;
                i = i - 1;
                l = i + 2;
            } else {
                j = i + 1;
                i = u;
                u = j - 2;
            }
            Sort(j, i);
        }
    }

    std::vector<int> m_value; ///< per item (its first position), kOpen until a comparison fixes it
    std::vector<int> m_at;    ///< the item at each position
    std::vector<int> m_where; ///< the position of each item
    std::set<int> m_fixed;    ///< the positions whose items are fixed
    int m_next = 0;
    int m_candidate = -1;
    long long m_comparisons = 0;
};

/// The order as Lua source that fills the table `crafted`.
std::string CraftedOrder(int n)
{
    std::string text;
    for (int value : QuicksortAdversary(n).Order())
        text += std::to_string(value) + " ";
    return "local crafted = {} for n in ('" + text + "'):gmatch('%d+') do crafted[#crafted + 1] = tonumber(n) end ";
}

/// What the issue found to stand the game still, each in its own row.
std::vector<Row> FoundRows()
{
    std::string comparisons;
    for (int i = 0; i < 24; ++i)
        comparisons += "local c" + std::to_string(i) + " = a < a ";
    const std::string sorted = "local t = {} for i = 1, 1000 do t[i] = i end ";
    return {
        {"found: the bare next over 2^19 emptied slots",
         "local t = {} for i = 1, 2^19 do t[i] = i end for i = 1, 2^19 do t[i] = nil end Update() "
         "local nxt = pairs(t) while true do nxt(t) end"},
        {"found: a < a over 16 MB", "local a = ('x'):rep(2^24) while true do local less = a < a end"},
        {"found: s:rep(2) of 4 MB", "local s = ('x'):rep(2^22) while true do local r = s:rep(2) end"},
        // Fewer instructions a pass than the first count comes after.
        {"found: 24 comparisons of 16 MB a pass",
         "local a = ('x'):rep(2^24) Update() while true do " + comparisons +
             "Update() end"},
        {"found: table.sort of a crafted order",
         CraftedOrder(1 << 17) + "Update() while true do local t = {} for i = 1, #crafted do t[i] = crafted[i] end "
                                 "table.sort(t) end"},
        {"found: table.sort with an inconsistent order",
         sorted + "while true do table.sort(t, function(a, b) return true end) end", End::AnyError},
        {"found: table.sort with an inconsistent order inside pcall",
         sorted + "while true do pcall(table.sort, t, function(a, b) return true end) end"},
        // A finaliser runs with the hooks off: if the script could give one, it would run out of every bound.
        {"found: a finaliser through a file handle",
         "local f = io.open('x.txt', 'w') f.__index.__gc = function() while true do end end f = nil collectgarbage() "
         "while true do end",
         End::AnyError},
        {"found: a finaliser through io.stdout",
         "io.stdout.__index.__gc = function() while true do end end io.open('x.txt', 'w') collectgarbage() "
         "while true do end",
         End::AnyError},
    };
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows = FunctionRows();
    for (Row& row : FoundRows())
        rows.push_back(std::move(row));
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    return rows;
}

/// Whether VX_LOOP_ROWS (row names between commas) picks a row; without it every row is picked.
bool Picked(const std::string& name)
{
    const char* only = std::getenv("VX_LOOP_ROWS");
    return !only || (std::string(",") + only + ",").find("," + name + ",") != std::string::npos;
}

/// The rows of one suite: every kShards-th, those that end the game last. Rows picked by VX_LOOP_ROWS all run in
/// the first suite.
std::vector<Row> ShardRows(int shard)
{
    const bool picking = std::getenv("VX_LOOP_ROWS") != nullptr;
    std::vector<Row> all = AllRows();
    std::vector<Row> rows;
    for (size_t i = 0; i < all.size(); ++i)
        if (picking ? shard == 0 && Picked(all[i].name) : static_cast<int>(i % kShards) == shard)
            rows.push_back(all[i]);
    std::stable_partition(rows.begin(), rows.end(), [](const Row& row) { return row.end != End::GameEnds; });
    return rows;
}

// ---------------------------------------------------------------------------------------------------------------
// The run.
// ---------------------------------------------------------------------------------------------------------------

/// The script "main" of the run: it sets up a race once, shares its handles with the rows, mends what a row broke
/// when asked ("check"), and counts its passes.
constexpr const char* kConductor = R"(
passes, ready, made = 0, 0, 0
Handles = {}
local player, rival = nil, nil

local function Live(handle) return handle ~= nil and PointerToString(handle) ~= "0" end

local function StartRace()
    SetProfileName("ROWS")
    NewPlayer("hawk")
    InitPlayer()
    SetMoney(100000)
    AutoSetting()
    CommitCarSettings()
    SaveGame()
    ClearGameData()
    SetPlayerType(false)
    SetMaxAbilityCount(3)
    SetLevelTransportCount(0)
    SetNumRounds(1)
    SetRoundTime(0)
    player, rival = nil, nil
    if not InitLevel("level1", false, false) then error("the sample level did not load") end
    if not Live(Handles.hud) then Handles.hud = CreateInterface("hud", 0) end
    ActivateInterface(Handles.hud)
    StartLevel()
    SetPlaceToFinish(2)
    SetFOV(GetFov1())
    SetLevelTime(1e6)
    SetLevelStarted(true)
    SetActions(true)
    LockPlayers(true)
end

-- What a row may have broken: the race (a level stopped or deleted, its racers gone) and the shared objects.
local function Mend()
    if not IsLevelStarted() or not Live(player) or not Live(rival) then StartRace() end
    if not Live(Handles.screen) then Handles.screen = CreateInterface("profile", 0) end
    if not Live(Handles.object) then Handles.object = LoadRenderObject("crate.rdf", 195) end
    if not Live(Handles.beacon) then Handles.beacon = LoadRenderObject("beacon.rdf", 195) end
    -- What a row made is charged to the row: the conductor still makes what it needs.
    CreateInterface("results", 0)
    made = made + 1
end

local asked, mended = true, false
while true do
    while SetNextCommand(globalObject) do
        local command, param = GetCurrentCommand(globalObject), GetCurrentParams(globalObject)
        if command == "player" then player = StringToPointer(param) Handles.player = player
        elseif command == "rival" then rival = StringToPointer(param) Handles.rival = rival
        elseif command == "check" then asked = true
        end
    end
    if asked and not mended then
        Mend()
        mended = true
    end
    -- The race's scripts name the racers in the passes after a load.
    if asked and Live(player) and Live(rival) then
        asked, mended = false, false
        Handles.x, Handles.y, Handles.z = GetPlayerPosition()
        ready = ready + 1
    end
    passes = passes + 1
    Update()
end
)";

/// A global number of a script's state (0 for anything else, and for a script whose body ended and let its state
/// go: a conductor that died).
double GlobalNumber(lua_State* L, const char* name)
{
    if (!L)
        return 0;
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

/// A row's script, which keeps the time of each of its resumptions on the game thread's LoadFreeClock. Made on the
/// game's thread.
class TimedScript final : public CPLuaScript {
public:
    void Update() override
    {
        const Clock::time_point start = clock.Now();
        if (!first)
            first = start;
        CPLuaScript::Update();
        const Clock::duration took = clock.Now() - start;
        longest = std::max(longest, took);
        ++resumptions;
        if (IsKilled() && !killedAfter)
            killedAfter = clock.Now() - *first;
    }

    LoadFreeClock clock; ///< the game's thread
    std::optional<Clock::time_point> first;
    std::optional<Clock::duration> killedAfter;
    Clock::duration longest{};
    int resumptions = 0;
};

/// What became of a row.
struct Outcome {
    std::string name;
    bool killed = false;
    bool finished = false;        ///< the script ended without an error
    bool gameWentOn = false;
    double seconds = 0;           ///< from the first resumption to the kill (or to giving up on it)
    double longestPass = 0;
    int passes = 0;
    std::string message;          ///< the script's failure line
    std::vector<std::string> died; ///< the listed scripts that ran before the row and not after it
    int logLines = 0;             ///< lines logged while the row ran
    std::string log;              ///< the first of them
};

/// Starts the programs GoURL hands over with `true` in place of the desktop's opener, and waits for each.
class HarmlessSpawner final : public ProcessSpawner {
public:
    bool Spawn(const SpawnRequest& request) override
    {
        std::vector<std::string> arguments = request.arguments;
        arguments.at(0) = "true";
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawnp(&child, "true", nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        waitpid(child, &status, 0);
        return true;
    }
};

/// Ends the program with a message naming what runs when a row runs past kHangLimit or the program's memory passes
/// kMemoryLimit, so that a hang or a runaway fails the suite instead of stalling it or the machine. Made on the
/// game's thread, whose LoadFreeClock times the rows.
class RowWatch {
public:
    RowWatch() : m_thread([this] { Watch(); }) {}
    ~RowWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    RowWatch(const RowWatch&) = delete;
    RowWatch& operator=(const RowWatch&) = delete;

    void Begin(std::string what)
    {
        std::lock_guard lock(m_mutex);
        m_what = std::move(what);
        m_since = m_gameThread.Now();
        m_watching = true;
    }
    void End()
    {
        std::lock_guard lock(m_mutex);
        m_watching = false;
    }

private:
    static size_t ResidentBytes()
    {
        size_t pages = 0, resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    }

    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_done; })) {
            if (!m_watching)
                continue;
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(m_gameThread.Now() - m_since).count();
            const size_t resident = ResidentBytes();
            if (seconds < kHangLimit.count() && resident < kMemoryLimit)
                continue;
            std::fprintf(stderr, "watchdog: after %lld s, with %zu MB held, still running: %s\n",
                         static_cast<long long>(seconds), resident >> 20, m_what.c_str());
            std::_Exit(1);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_watching = false;
    std::string m_what;
    LoadFreeClock m_gameThread; ///< the thread that made the watch; read under m_mutex
    Clock::time_point m_since;
    std::thread m_thread;
};

/// Runs the rows one after another from the task list, right before each row: a row starts once the conductor has
/// said it is ready, and ends when it is killed, when it finishes, or when kRowBound has passed.
class RowDriver final : public IPRunnable {
public:
    /// `listed` names the scripts of the game folder's list.
    RowDriver(std::vector<Row> rows, std::vector<std::string> listed)
        : m_rows(std::move(rows)), m_listed(std::move(listed))
    {
        m_watch.Begin("the race's set-up");
    }

    void Update() override
    {
        CPLuaScript* main = GetScriptManager()->GetScript("main").Get();
        lua_State* conductor = main->GetState();
        if (m_row) {
            if (!m_rowOver) {
                if (!RowOver())
                    return;
                m_rowOver = true;
                m_passesAtEnd = GlobalNumber(conductor, "passes");
                m_readyAtEnd = GlobalNumber(conductor, "ready");
                GetScriptManager()->SendCommandByName("main", "check", "");
                return;
            }
            // The game goes on: the conductor runs its passes and has mended the race for the next row.
            const bool mainStopped = main->IsKilled() || main->IsFinished();
            if (!mainStopped && (GlobalNumber(conductor, "ready") <= m_readyAtEnd ||
                                 GlobalNumber(conductor, "passes") < m_passesAtEnd + 2))
                return;
            outcomes.back().gameWentOn = !mainStopped;
            const std::set<std::string> running = Running();
            for (const std::string& name : m_runningAtStart)
                if (!running.count(name))
                    outcomes.back().died.push_back(name);
            // The row's state goes (its strings and tables may hold tens of megabytes); the script itself stays, as
            // the engine may still name it.
            EXPECT_EQ(m_row->LoadCode(m_row->GetName(), ""), S_OK);
            m_row = nullptr;
            m_rowOver = false;
            m_watch.End();
        }
        if (GlobalNumber(conductor, "ready") < 1)
            return;
        m_watch.End();
        if (m_next == m_rows.size()) {
            m_watch.Begin("the game's end after the last row");
            GetTaskKernel()->KillAllTasks();
            return;
        }
        StartRow(m_rows[m_next++], conductor);
    }
    int32_t TaskKind() const override { return 3; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "RowDriver"; }

    /// After the run: the row the game ended with (one that ends the game) is noted as it stands.
    void Conclude()
    {
        if (m_row && !m_rowOver && m_row->first)
            Note(m_row->clock.Now() - *m_row->first);
    }

    /// Called with every log line of the run: a row's are kept with its outcome (the first few, and their count),
    /// the rest go to standard error.
    void Log(const std::string& text)
    {
        if (!m_row) {
            std::fprintf(stderr, "%s%s", text.c_str(), text.ends_with('\n') ? "" : "\n");
            return;
        }
        Outcome& outcome = outcomes.back();
        if (text.rfind("Script " + m_row->GetName() + " ", 0) == 0 && outcome.message.empty())
            outcome.message = text.substr(0, std::min(text.find('\n'), size_t(400)));
        if (outcome.logLines++ < 3)
            outcome.log += text.substr(0, 400) + "\n";
    }

    std::vector<Outcome> outcomes;
    std::set<std::string> handles; ///< the names of the conductor's handles the rows were given
    static constexpr int32_t kPriority = 25;

private:
    /// The listed scripts that run: neither killed nor finished.
    std::set<std::string> Running() const
    {
        std::set<std::string> running;
        for (const std::string& name : m_listed) {
            const CountedPtr<CPLuaScript> script = GetScriptManager()->GetScript(name);
            if (script && !script->IsKilled() && !script->IsFinished())
                running.insert(name);
        }
        return running;
    }

    void StartRow(const Row& row, lua_State* conductor)
    {
        m_runningAtStart = Running();
        m_watch.Begin("row " + row.name + "\n" + row.code.substr(0, 2000));
        m_scripts.push_back(std::make_unique<TimedScript>());
        m_row = m_scripts.back().get();
        EXPECT_EQ(m_row->LoadCode(row.name, row.code), S_OK) << row.name;
        // The conductor's handles become the row's globals.
        lua_State* L = m_row->GetState();
        lua_getglobal(conductor, "Handles");
        lua_pushnil(conductor);
        while (lua_next(conductor, -2) != 0) {
            if (lua_type(conductor, -2) == LUA_TSTRING &&
                (lua_islightuserdata(conductor, -1) || lua_type(conductor, -1) == LUA_TNUMBER)) {
                if (lua_islightuserdata(conductor, -1))
                    lua_pushlightuserdata(L, lua_touserdata(conductor, -1));
                else
                    lua_pushnumber(L, lua_tonumber(conductor, -1));
                lua_setglobal(L, lua_tostring(conductor, -2));
                handles.insert(lua_tostring(conductor, -2));
            }
            lua_pop(conductor, 1);
        }
        lua_pop(conductor, 1);
        lua_pushlightuserdata(L, static_cast<IPObject*>(&m_target));
        lua_setglobal(L, "target");
        outcomes.emplace_back();
        outcomes.back().name = row.name;
        m_row->SetPriority(kPriority + 1);
        EXPECT_TRUE(GetTaskKernel()->AddTask(m_row)) << row.name;
    }

    /// Whether the row has ended, and its outcome noted.
    bool RowOver()
    {
        if (!m_row->first)
            return false;
        const Clock::duration since = m_row->clock.Now() - *m_row->first;
        if (!m_row->IsKilled() && !m_row->IsFinished() && since <= kRowBound)
            return false;
        Note(since);
        if (!m_row->IsKilled()) {
            // Finished, or given up on: the kernel lets it go now.
            GetTaskKernel()->RemoveTask(m_row);
            m_row->SetKilled(true);
        }
        return true;
    }

    void Note(Clock::duration since)
    {
        Outcome& outcome = outcomes.back();
        outcome.killed = m_row->IsKilled();
        outcome.finished = m_row->IsFinished() && !m_row->IsKilled();
        outcome.seconds = std::chrono::duration<double>(m_row->killedAfter ? *m_row->killedAfter : since).count();
        outcome.longestPass = std::chrono::duration<double>(m_row->longest).count();
        outcome.passes = m_row->resumptions;
        // The rows' times, as they end.
        std::fprintf(stderr, "row %s: %s after %.2f s (%d passes, the longest %.2f s; %d lines logged): %s\n",
                     outcome.name.c_str(), outcome.killed ? "killed" : outcome.finished ? "finished" : "running",
                     outcome.seconds, outcome.passes, outcome.longestPass, outcome.logLines,
                     outcome.message.c_str());
        if (outcome.logLines > 1)
            std::fprintf(stderr, "    the first lines logged:\n%s", outcome.log.c_str());
    }

    std::vector<Row> m_rows;
    std::vector<std::string> m_listed;
    std::set<std::string> m_runningAtStart;
    size_t m_next = 0;
    std::vector<std::unique_ptr<TimedScript>> m_scripts; ///< kept to the end, as the engine may still name them
    TimedScript* m_row = nullptr;
    RowWatch m_watch;
    bool m_rowOver = false;
    double m_passesAtEnd = 0;
    double m_readyAtEnd = 0;
    CPLuaScript m_target; ///< what StopScript and the command functions are pointed at
};

class ScriptFunctionLoops : public InProcessGame, public ::testing::WithParamInterface<int> {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
        m_folder.Write("game/Data/Scripts/main.lua", kConductor);
        fs::remove(Game() / "Data" / "Scripts" / "autoplay.lua");
        m_folder.Write("game/Data/rows/module.lua", "return 1\n");
        m_folder.Write("game/Data/rows/lines.txt", "one\ntwo\nthree\n");
        m_folder.Write("game/Data/rows/site.url", "[InternetShortcut]\r\nURL=https://example.org/\r\n");
        if (const char* drivers = std::getenv("ALSOFT_DRIVERS"))
            m_oldDrivers = drivers;
        setenv("ALSOFT_DRIVERS", "null", 1); // no sound card: sound plays into nothing
    }
    void TearDown() override
    {
        if (m_oldDrivers)
            setenv("ALSOFT_DRIVERS", m_oldDrivers->c_str(), 1);
        else
            unsetenv("ALSOFT_DRIVERS");
        InProcessGame::TearDown();
    }

    /// Runs the game with the rows; the outcomes in row order. The rows must have been handed every handle.
    std::vector<Outcome> RunRows(std::vector<Row> rows)
    {
        const bool any = !rows.empty();
        RowDriver driver(std::move(rows), ListedScripts());
        HarmlessSpawner spawner;
        GameScripts::SetUrlSpawner(&spawner);
        // The rows print; what they print goes to a file of the test's.
        std::fflush(stdout);
        const int savedOut = dup(STDOUT_FILENO);
        const int printed = open((m_folder.Path() / "printed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(printed, STDOUT_FILENO);
        close(printed);
        SetLogSink([&driver](int, const std::string& text) { driver.Log(text); });

        std::unique_ptr<CPRender> renderer;
        const int status = RunGame([&](AppServices& services) {
            // The null device draws into no window: the window needs no OpenGL.
            GameWindow::SetCreationHook(nullptr);
            services.createRenderer = [&renderer] {
                renderer = std::make_unique<CPRender>([]() -> GfxDevice* { return NullDevice::Create(); });
                return CountedPtr<IPRunnable>(renderer.get());
            };
            services.releaseTasks = [&renderer, release = services.releaseTasks] {
                release();
                if (renderer && renderer->IsRunning())
                    renderer->Stop();
                renderer.reset();
            };
            // The driver runs right before each row, in the scripts' part of the pass.
            services.createParticles = [&driver, create = services.createParticles] {
                driver.SetPriority(RowDriver::kPriority);
                GetTaskKernel()->AddTask(&driver);
                return create();
            };
        });

        driver.Conclude();
        GameWindow::SetCreationHook(GfxPrepareWindow);
        SetLogSink({});
        std::fflush(stdout);
        dup2(savedOut, STDOUT_FILENO);
        close(savedOut);
        GameScripts::SetUrlSpawner(nullptr);
        EXPECT_EQ(status, 0);
        if (any) {
            EXPECT_EQ(driver.handles,
                      (std::set<std::string>{"beacon", "hud", "object", "player", "rival", "screen", "x", "y", "z"}));
        }
        return driver.outcomes;
    }

    /// The names of the scripts the game folder lists, lower-cased as the script manager keeps them.
    std::vector<std::string> ListedScripts() const
    {
        std::vector<std::string> names;
        std::ifstream list(Game() / "Data" / "Scripts" / "list.dat");
        std::string line;
        while (std::getline(list, line)) {
            std::string name = line.substr(0, line.find_first_of(" \t\r"));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!name.empty())
                names.push_back(name);
        }
        return names;
    }

    std::optional<std::string> m_oldDrivers;
};

TEST_P(ScriptFunctionLoops, EachEndsAsAScriptErrorWithinTheBoundAndTheGameGoesOn)
{
    const std::vector<Row> rows = ShardRows(GetParam());
    std::vector<Outcome> outcomes = RunRows(rows);
    EXPECT_EQ(outcomes.size(), rows.size()) << "the game ended before the last row";
    outcomes.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Outcome& outcome = outcomes[i];
        SCOPED_TRACE(row.name + (row.why.empty() ? "" : " (" + row.why + ")") + ":" + row.code + "log (" +
                     std::to_string(outcome.logLines) + " lines):\n" + outcome.log);
        EXPECT_TRUE(outcome.killed) << (outcome.finished ? "it finished" : "it was still running");
        EXPECT_LT(outcome.seconds, double(kRowBound.count()));
        if (row.end == End::Bound || row.end == End::GameEnds) {
            // The pass's bounds, or the share of what the engine holds for the row's script, met by the row's own
            // function (a loop of makings meets it).
            EXPECT_TRUE(outcome.message.find("without yielding") != std::string::npos ||
                        outcome.message.find("budget of matching steps") != std::string::npos ||
                        (outcome.message.find(": " + row.name + ": the engine ") != std::string::npos &&
                         outcome.message.find("for this script") != std::string::npos))
                << outcome.message;
        }
        if (row.end != End::GameEnds) {
            EXPECT_TRUE(outcome.gameWentOn);
            std::string died;
            for (const std::string& name : outcome.died)
                died += " " + name;
            EXPECT_EQ(died, "") << "these scripts stopped";
        }
    }
}

// One suite, and so one CTest test, for each share of the rows (kShards of them).
INSTANTIATE_TEST_SUITE_P(Shard0, ScriptFunctionLoops, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Shard1, ScriptFunctionLoops, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Shard2, ScriptFunctionLoops, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Shard3, ScriptFunctionLoops, ::testing::Values(3));
INSTANTIATE_TEST_SUITE_P(Shard4, ScriptFunctionLoops, ::testing::Values(4));
INSTANTIATE_TEST_SUITE_P(Shard5, ScriptFunctionLoops, ::testing::Values(5));
INSTANTIATE_TEST_SUITE_P(Shard6, ScriptFunctionLoops, ::testing::Values(6));
INSTANTIATE_TEST_SUITE_P(Shard7, ScriptFunctionLoops, ::testing::Values(7));

// Every name the table of typical calls gives is a function of a script's state: a name that went out of use or
// was mistyped would leave its row without its arguments.
TEST(ScriptFunctionLoopRows, EveryTypicalCallNamesARow)
{
    std::set<std::string> names;
    for (const Row& row : AllRows())
        names.insert(row.name);
    for (const TypicalCall& call : kTypicalCalls)
        EXPECT_EQ(names.count(call.name), 1u) << call.name;
}

// The crafted order of the sort's row costs the library's own sort (in a plain interpreter) the comparisons the
// adversary counted, about a quarter of n squared, where an ordinary order costs about n log n.
TEST(ScriptFunctionLoopRows, TheCraftedOrderCostsTheLibrarysSortAQuadraticNumberOfComparisons)
{
    constexpr int n = 2048;
    const QuicksortAdversary adversary(n);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    const std::vector<int> order = adversary.Order();
    for (int p = 0; p < n; ++p) {
        lua_pushnumber(L, order[p]);
        lua_rawseti(L, -2, p + 1);
    }
    lua_setglobal(L, "t");
    ASSERT_EQ(luaL_dostring(L, "n = 0 table.sort(t, function(a, b) n = n + 1 return a < b end) "
                               "for i = 1, #t do assert(t[i] == i) end"),
              0)
        << lua_tostring(L, -1);
    EXPECT_EQ(GlobalNumber(L, "n"), double(adversary.Comparisons()));
    EXPECT_GT(adversary.Comparisons(), n * n / 5);
    lua_close(L);
}

} // namespace
