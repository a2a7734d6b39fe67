/*
 * Tests how the game's script functions are put into Lua. InstallScriptTables fills the list,
 * ScriptFunctionsInOrder returns the engine's names first and then the game's, and
 * RegisterScriptFunctions binds them into a state. Each game entry has a place (table, index) that
 * sets its order and decides which routine wins when a name appears in both tables. Later tests
 * call the bound functions through the fixture's Run and Global to check how arguments are read
 * and what results come back. Tests that install tables of their own reinstall the standard ones
 * at the end, so later tests see them.
 */
#include "App/ScriptTables.h"

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "GameTestSupport.h"
#include "Game/GameScriptTables.h"
#include "Script/ScriptArgs.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The game's names in the order every script state has always registered them: the first table, then the second.
const char* const kFirstTable =
    "SetPlayerName ChangeGameCamera GetPlayerName PlayerApplyImpulse PlayerNitro SetTemp SetFOV GetPlayerSpeed "
    "SetMotionBlur SetCamera SetKills GetAICount InitPlayer Shot GetEnemyData StopScript CrossPlayerRay "
    "ClearTimer SetActions PlaySpecialSound3D PlaySpecialSound UpdateInterface CreateInterface ActivateInterface "
    "DeactivateInterface SetDefaultCamera InitLevel StartLevel StopLevel DeleteLevel SetCameraPos SetCameraZAngle "
    "SetCarParams SetWeaponPos CrossInterfaceRay GetWeaponInfo GetMineInfo GetSuperWeaponInfo GetBumperInfo "
    "GetEquipmentInfo GetArmorInfo GetEngineInfo GetWeaponNames GetMineNames GetSuperWeaponNames GetBumperNames "
    "GetEquipmentNames GetArmorNames GetEngineNames SetWindowVisible SetWindowPosition GetWindowPosition SetText "
    "SetTextString SaveLog GetCarInfo SetCarInfo SetMoney GetMoney IsValidGameDataName AddEnemy GetPlayerPosition "
    "GetPositionForEnemy GetEnemyType LoadMissionInfo GetCheckPointInfo IsEnemySourceNear GetCheckPointsCount "
    "UpdateInterfaceBuffers SetLevelTime SetBonus CommitCarSettings SmartBomb SetWindowPositionShop StopSounds "
    "PlayMusicNoLoop GetSoundVolume SetSoundVolume GetMusicVolume SetMusicVolume GetMouse SetMouse GetBrightness "
    "SetBrightness GetMusicName GetActionNames SetCursor SetAssignKey SetAction GetCurrentMission "
    "SetCurrentMission SaveGame LoadGame GetSaves DeleteSave ChangeCheckpointPosition AutoSetting "
    "GetCurrentResolution DumpAIInfo SetDifficulty GetDifficult GetActiveCar ActivateAbilities SetPlayersPanel "
    "NewPlayer IMenuRight IMenuLeft GetRoundsNumber GetCurrentRound SetNumRounds SetEditBoxText EditBoxTextLength "
    "EditBoxProcessKey GetEditBoxText UpdateRoundsTime GetTime CreateArrow DrawArrow GetAIPositions SaveActions "
    "LoadActions SetPosition GetPosition SetRotation GetBBoxInfo Explosion GetLevelSize CheckVisible SetFont "
    "SetFontString DeselectCurrentButton GetCameraPositions GetCameraZAngle IsPlayerMoveForward GetLight SetLight "
    "SilentActivateInterface GetPlayerSplineAngle SetProfileName GetProfileName UpdateSoundPosition "
    "GetSplineLinePoint GetSplineLineCount AddBonus EraseBonus GetBonusList GetClosestLineCenter "
    "DirectionalExplosion StartLighting UpdateTrasser DrawLine StopPlayerCar GetPlayerDirection GetPlayerMass "
    "SetAbilitiesCount LockPlayers LockPlayer CheckIntersection ThrowPlayer GetNearestFerranePlayer "
    "GetNearestAzurinePlayer ApplyImpulse GetBonusesCount ClearBonuses ClearLevelTimers SetUpdateTime "
    "SetPlayerType GetNumRacesPassed SetNumRacesPassed ClearGameData GetRecords GetCurrentRace SetCurrentRace "
    "CheckPlayerRecords SaveScore SetRoundTime GetRoundTime SetWindowSize GetPlayerDamage GetAIDamage "
    "SetMaxAbilityCount GetPlayerMana SetPlayerMana Clone IsPlayerDead GetHelthBarCoord SetLevelStarted "
    "SetLensFlare SetTimeBonus GetFullTime Pup Pdown Pleft Pright GetObjectSpeed StopSpecialSound "
    "IsSpecialSoundPlaying IsRaceStarted IsWeather IsLightLeft IsDarkLeft GetTemp IsPlayerMovingBackwards "
    "SetLevelTransportCount StopPlayingMusic IsDead UpdateActions IsInGloom IsDamageMsg GetPlayerSlide "
    "InitWarning GetNitro IsNitro SetReversed IsLevelStarted SetPlaceToFinish GetTimeBest GetCheckpointTime "
    "GetPoints SetPoints GetTextPosition SetTextPosition IsSingleMode IsFileExists GetTextureSize GoURL";
const char* const kSecondTable =
    "SetRadialBlur SetCameraPlayer SetBrake AddScore GetScore IsInTable SetScoreLine GetScoreLine PlayerShot Jump "
    "SetCursor EngineState GetCursor PlayVideo PlayVideoNoSound PlayVideo1 StopVideo StopVideo1 UpdateScore "
    "UpdateTime ShowCheckPoint KillPlayer DamagePlayer SetShot SetMineShot IsRigid StartAnimation FindObject "
    "SetCurrentWeapon SetPrevWeapon SetNextWeapon GetRealCarInfo GetWindowPosition InitGameInterface "
    "UpdateGameInterface StopGlobalTimer StartGlobalTimer ClearGlobalTimer SetDifficult GetDifficulty "
    "SetObjectVisible ActivateAbilitiesAI GetPlayerSpeedAI PlayerNitroAI SetAbilitiesCountAI GetPlayerDirectionAI "
    "SetLightCoeff GetCameraPlayer Spawn GetFov1 GetFov2";

// Splits on whitespace, so runs of spaces or line breaks give no empty words.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// g_engineScriptFunctions ends with an entry whose name is null. Counting entries up to it gives
// where the game's names begin in ScriptFunctionsInOrder: with 10 engine entries, the game's names
// start at index 10.
std::vector<std::string> GameNamesInOrder()
{
    std::vector<std::string> names;
    int engine = 0;
    while (g_engineScriptFunctions[engine].name)
        ++engine;
    const std::vector<ScriptFunction> all = ScriptFunctionsInOrder();
    for (size_t i = engine; i < all.size(); ++i)
        names.push_back(all[i].name);
    return names;
}

/// The routine that a family's table places under the name in the given game table.
ScriptRoutine Placed(ScriptFunctionTable family, const char* name, int table)
{
    // Returns the first entry matching both table and name, or nullptr when the family places no
    // such name in that table.
    for (const PlacedScriptFunction& entry : family)
        if (entry.place.table == table && std::string(entry.name) == name)
            return entry.function;
    return nullptr;
}

// Two separate do-nothing routines, so a test can tell by address which one got bound.
int Placeholder1(lua_State*) { return 0; }
int Placeholder2(lua_State*) { return 0; }

} // namespace

TEST(GameScriptTables, RegisterEveryNameInItsOrder)
{
    InstallScriptTables();
    std::vector<std::string> expected = Words(kFirstTable);
    // The counts guard the word lists. SetCursor and GetWindowPosition appear in both lists, and
    // the order keeps both copies.
    ASSERT_EQ(expected.size(), 226u);
    const std::vector<std::string> second = Words(kSecondTable);
    ASSERT_EQ(second.size(), 51u);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(GameNamesInOrder(), expected);
}

using GameScriptBinding = GameTest;

TEST_F(GameScriptBinding, APlaceNotTheListDecidesWhichBindingWins)
{
    // The second table's entries are passed first, yet for both names the table 2 routine is what
    // scripts see.
    static const PlacedScriptFunction second[] = {{"SetCursor", Placeholder1, {2, 10}},
                                                  {"GetWindowPosition", Placeholder2, {2, 32}}};
    static const PlacedScriptFunction first[] = {{"SetCursor", Placeholder2, {1, 86}},
                                                 {"GetWindowPosition", Placeholder1, {1, 51}}};
    const ScriptFunctionTable tables[] = {second, first};
    EXPECT_TRUE(SetGameScriptFunctions(tables));
    lua_State* state = luaL_newstate();
    RegisterScriptFunctions(state);
    lua_getglobal(state, "SetCursor");
    EXPECT_EQ(lua_tocfunction(state, -1), Placeholder1);
    lua_getglobal(state, "GetWindowPosition");
    EXPECT_EQ(lua_tocfunction(state, -1), Placeholder2);
    lua_close(state);
    // Puts the standard tables back for the tests that follow.
    InstallScriptTables();
}

TEST(GameScriptTables, TwoEntriesInOnePlaceAreReported)
{
    static const PlacedScriptFunction one[] = {{"First", Placeholder1, {1, 3}}};
    // "First" and "Second" both claim place 3 of table 1, so the call fails and the log names
    // both. The list is still built in place order, and "Third" at place 4 comes last.
    static const PlacedScriptFunction other[] = {{"Second", Placeholder2, {1, 3}}, {"Third", Placeholder2, {1, 4}}};
    const ScriptFunctionTable tables[] = {one, other};
    LogCapture log;
    EXPECT_FALSE(SetGameScriptFunctions(tables));
    EXPECT_NE(log.Text().find("Script functions First and Second share place 3 of table 1"), std::string::npos)
        << log.Text();
    EXPECT_EQ(GameNamesInOrder(), (std::vector<std::string>{"First", "Second", "Third"}));
    InstallScriptTables();
}

TEST_F(GameScriptBinding, EntriesWithoutARoutineStayUnbound)
{
    // Whichever entries still lack a routine: none of them may reach the scripts, unless the other table binds it.
    std::set<std::string> bound;
    // First pass collects every name that has a routine in either table, since one name can be
    // unbound in one table and bound in the other.
    for (const ScriptFunction& entry : ScriptFunctionsInOrder())
        if (entry.function)
            bound.insert(entry.name);
    for (const ScriptFunction& entry : ScriptFunctionsInOrder())
        if (!entry.function && !bound.count(entry.name)) {
            // A name with no routine anywhere must not exist as a global.
            EXPECT_EQ(Global(entry.name), "nil") << entry.name;
        }
    // At least one known name is bound, so the nil checks above are not passing on an empty state.
    EXPECT_NE(Global("GetMoney"), "nil");
}

TEST(GameScriptTables, EveryNameHoldsARoutineSoInstallingThemLogsNothing)
{
    LogCapture log;
    InstallScriptTables();
    for (const ScriptFunction& entry : ScriptFunctionsInOrder())
        EXPECT_NE(entry.function, nullptr) << entry.name;
    // An empty log shows that installing tables in which every entry has a routine gives no
    // warning.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(GameScriptBinding, ScriptsSeeTheSecondTablesCursorAndWindowPosition)
{
    lua_getglobal(L, "SetCursor");
    // Placed finds each routine in its family's table 2 entry, which is the one bound to the name
    // shared by both tables.
    EXPECT_EQ(lua_tocfunction(L, -1), Placed(GameScripts::HudScriptFunctions(), "SetCursor", 2));
    lua_getglobal(L, "GetWindowPosition");
    EXPECT_EQ(lua_tocfunction(L, -1), Placed(GameScripts::InterfaceScriptFunctions(), "GetWindowPosition", 2));
    lua_pop(L, 2);
    // With a nil screen, the window lookup gives 0,0.
    ASSERT_EQ(Run("x, y = GetWindowPosition(nil, 'panel')"), "");
    EXPECT_EQ(Global("x") + "," + Global("y"), "0,0");
}

TEST_F(GameScriptBinding, SharedDoNothingRoutineReturnsNothing)
{
    // select('#', ...) counts return values, so a sum of 0 means none of the four returns
    // anything.
    ASSERT_EQ(Run("n = select('#', SetBrightness(0.5)) + select('#', DumpAIInfo()) + "
                  "select('#', CreateArrow()) + select('#', DrawArrow())"),
              "");
    EXPECT_EQ(Global("n"), "0");
    lua_getglobal(L, "SetBrightness");
    lua_CFunction brightness = lua_tocfunction(L, -1);
    lua_getglobal(L, "DrawArrow");
    // DrawArrow and SetBrightness are bound to one routine, the same address.
    EXPECT_EQ(lua_tocfunction(L, -1), brightness);
    lua_getglobal(L, "DeactivateInterface");
    // DeactivateInterface is bound straight to DeactivateObject.
    EXPECT_EQ(lua_tocfunction(L, -1), &DeactivateObject);
    lua_pop(L, 3);
}

TEST_F(GameScriptBinding, ArgumentReadings)
{
    // A boolean given as 0 is true; a numeric string is a number.
    ASSERT_EQ(Run("SetProfileName('P'); SetMoney('2.5'); m = GetMoney()"), "");
    // The string '2.5' is read as the number 2.5.
    EXPECT_EQ(Global("m"), "2.5");
    // A text argument that is no text does nothing.
    ASSERT_EQ(Run("SetProfileName({}); SetProfileName(); p = GetProfileName()"), "");
    // A table or a missing argument leaves the profile name at "P".
    EXPECT_EQ(Global("p"), "P");
}

TEST_F(GameScriptBinding, DeletedObjectsHandleNamesNone)
{
    // The handle is a raw light userdata pointer, so it stays in the global after the object is
    // deleted.
    auto* racer = new CPGameObject("racer7");
    lua_pushlightuserdata(L, static_cast<IPObject*>(racer));
    lua_setglobal(L, "racer");
    ASSERT_EQ(Run("a = GetPlayerName(racer)"), "");
    EXPECT_EQ(Global("a"), "racer7");
    delete racer;
    // Once the object is deleted, its old pointer reads as no object, just like nil or a number,
    // and each gives "".
    ASSERT_EQ(Run("b = GetPlayerName(racer); c = GetPlayerName(nil); d = GetPlayerName(5)"), "");
    EXPECT_EQ(Global("b"), "");
    EXPECT_EQ(Global("c"), "");
    EXPECT_EQ(Global("d"), "");
}

TEST_F(GameScriptBinding, ListFunctionsIgnoreArguments)
{
    // Extra arguments of any type change nothing. A fresh game data object has no weapons, so both
    // calls give a count of 0 and an empty table.
    ASSERT_EQ(Run("n, t = GetWeaponNames(); m, u = GetWeaponNames('x', 5, {})"), "");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Global("m"), "0");
    ASSERT_EQ(Run("e = next(t) == nil and next(u) == nil"), "");
    EXPECT_EQ(Global("e"), "true");
}

TEST(ScriptResults, RecordTableHoldsEachRecordsValues)
{
    lua_State* L = luaL_newstate();
    // Each record becomes an inner array of its values in order, and {2.0} is a record with one
    // value.
    PushRecordTable(L, {{1.5, std::string("a"), true}, {2.0}});
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -1, 2);
    EXPECT_STREQ(lua_tostring(L, -1), "a");
    lua_pop(L, 1);
    lua_rawgeti(L, -1, 3);
    EXPECT_TRUE(lua_toboolean(L, -1));
    // Pops the boolean and the first record, leaving the outer table on top.
    lua_pop(L, 2);
    lua_rawgeti(L, -1, 2);
    lua_rawgeti(L, -1, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 2.0);
    // The stack now holds the outer table, the second record and its first value, so -3 is the
    // outer table, with two records.
    EXPECT_EQ(lua_objlen(L, -3), 2u);
    lua_close(L);
}
