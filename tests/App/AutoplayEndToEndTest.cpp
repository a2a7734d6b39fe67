// The whole sample game played by the program itself: a copy of the built game folder without saves or best
// times, and the autoplay script, which presses the menus' buttons, types a profile, buys a car, drives and fires
// through one race taking the pickups on the road and firing the super weapon, drives the checkpoint run past its
// third flag and across the start line until a wreck ends it, and quits. A second run takes Continue, fits a super
// weapon in the garage and races once more. Each run first skips the intro film and goes through the options screen
// (a volume step down, "fire" moved to F, saved); in the race the view key is pressed thrice. The second run's race
// stops after the first gate and is lost when the gate's time runs out. Another run is ended by SIGTERM in the
// middle of its race.

#include "GameProgram.h"

#include "Core/GameData.h"
#include "Game/GameDataFiles.h"
#include "Game/SaveFiles.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/ImageLoader.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Autoplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        fs::remove_all(Game() / "Data" / "Saves");
        fs::remove(Game() / "Data" / "scores.dat");
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "tests/Game/autoplay/autoplay.lua",
                      Game() / "Data" / "Scripts" / "autoplay.lua");
        std::string config = m_folder.Read("game/config.cfg");
        config += "startmenu = 0\r\n";
        // The options screen takes the sound volume down a step from a known start, whatever an older game folder
        // (kept by the build) holds.
        if (const size_t volume = config.find("soundVolume = "); volume != std::string::npos)
            config.replace(volume, config.find('\r', volume) - volume, "soundVolume = 0.5");
        m_folder.Write("game/config.cfg", config);
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(Game());
    }
    void TearDown() override
    {
        GetPathResolver().SetRoot(m_oldRoot);
        // A run judged wrong is read afterwards by what it left: the game's standard error and the autoplay's report.
        if (HasFailure())
            for (size_t i = 0; i < m_runs.size(); ++i)
                ADD_FAILURE() << "run " << i + 1 << ", standard error:\n"
                              << m_runs[i].errors << "\nrun " << i + 1 << ", autoplay.txt:\n"
                              << (m_runs[i].report.empty() ? "(none)\n" : m_runs[i].report);
    }

    fs::path Game() const { return m_folder.Path() / "game"; }

    /// One run of the program; fails the test on a non-zero exit, a script error or a sanitizer report. `onLine`
    /// sees each line the program writes to standard output.
    void Run(const std::function<void(const std::string& line, pid_t child)>& onLine = {})
    {
        fs::remove(m_folder.Path() / "stderr.txt");
        // A run that stops before its report must not be judged by the report of the run before it.
        fs::remove(Game() / "autoplay.txt");
        const fs::path config = Game() / "config.cfg";
        fs::last_write_time(config, fs::last_write_time(config) - std::chrono::hours(1));
        const auto configBefore = fs::last_write_time(config);
        // The limit only catches a hung program: the autoplay's game time keeps pace with the passes, so a run takes
        // the same passes at any speed, over ten minutes where each takes a fifth of a second.
        const GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, Game(), m_folder.Path() / "stderr.txt", onLine,
                                                   {"ALSOFT_DRIVERS=null"}, std::chrono::seconds(1200));
        const std::string errors = m_folder.Read("stderr.txt");
        m_runs.push_back({errors, fs::exists(Game() / "autoplay.txt") ? m_folder.Read("game/autoplay.txt") : ""});
        EXPECT_EQ(outcome.status, 0) << errors;
        for (const char* sign : {"Script Error", "Sanitizer", "runtime error"})
            EXPECT_EQ(errors.find(sign), std::string::npos) << sign << " in:\n" << errors;
        // A sound refused by the device (a frequency or volume it cannot take) is a fault of the caller.
        EXPECT_EQ(errors.find("DXError if NSound"), std::string::npos) << errors;
        EXPECT_GT(fs::last_write_time(config), configBefore) << "the settings are written back";
    }

    /// autoplay.txt as "key value" lines.
    std::map<std::string, std::string> Report()
    {
        std::map<std::string, std::string> fields;
        std::istringstream in(m_folder.Read("game/autoplay.txt"));
        for (std::string key, value; in >> key >> value;)
            fields[key] = value;
        if (fields.empty())
            ADD_FAILURE() << "the run wrote no report; it said:\n" << m_folder.Read("stderr.txt");
        return fields;
    }

    /// What each run left, for a failure to print.
    struct RunRecord {
        std::string errors, report;
    };

    TempDir m_folder;
    fs::path m_oldRoot;
    std::vector<RunRecord> m_runs;
};

/// The points a place earns.
int PointsFor(const std::string& place)
{
    return place == "1st" ? 30 : place == "2nd" ? 20 : place == "3rd" ? 10 : 0;
}

/// The super weapon fired once in the lap race.
void ExpectSuperWeapon(std::map<std::string, std::string>& report)
{
    EXPECT_EQ(std::stoi(report["super_after"]), std::stoi(report["super_before"]) - 1);
    EXPECT_GE(std::stoi(report["super_before"]), 1);
}

/// What the driving meets on its way round the lap: each kind of pickup taken by the player with its effect seen,
/// and the fuel crate set alight. Where the car passes depends on the frame times, so a pickup missed in one run's
/// races must be met in the other's.
void ExpectPickupsAndFire(std::map<std::string, std::string>& first, std::map<std::string, std::string>& second)
{
    auto either = [&](const std::string& key, const std::string& value) {
        return first[key] == value || second[key] == value;
    };
    auto taken = [](std::map<std::string, std::string>& report, const std::string& kind) {
        return std::atoi(report["taken_" + kind].c_str()) >= 1;
    };
    for (const char* kind : {"repair", "speed", "brake", "plus", "minus", "gloom"})
        EXPECT_TRUE(taken(first, kind) || taken(second, kind)) << "no " << kind << " pickup taken";
    EXPECT_TRUE(either("nitro", "true")) << "the speed pickup gave no nitro";
    EXPECT_TRUE(either("ability_up", "true"));
    EXPECT_TRUE(either("ability_down", "true"));
    EXPECT_TRUE(either("gloom", "true")) << "the player was never in the gloom";
    // The first run's car, which has the flame thrower, sets the crate alight; it burns down by its ticks.
    ASSERT_TRUE(first["burn_health"] != "none" || second["burn_health"] != "none") << "the crate never burnt";
    for (auto* report : {&first, &second})
        if ((*report)["burn_health"] != "none") {
            EXPECT_LT(std::stoi((*report)["burn_health"]), 100);
            EXPECT_GE(std::stoi((*report)["burn_ticks"]), 3) << "a burning crate takes its damage ticks";
        }
}

/// The weapon chosen stays through a burst: while the trigger was held, the HUD showed the ammunition of the weapon
/// last chosen, the flame thrower's at the crate and the gun's after it. The first run's car has the flame thrower.
void ExpectWeaponKept(std::map<std::string, std::string>& first, std::map<std::string, std::string>& second)
{
    EXPECT_EQ(first["weapon_flame"], "shotgun") << "the flame thrower's ammunition while it fires";
    for (auto* report : {&first, &second}) {
        const std::string flame = (*report)["weapon_flame"], gun = (*report)["weapon_gun"];
        EXPECT_TRUE(flame == "none" || flame == "shotgun") << flame;
        EXPECT_TRUE(gun == "none" || gun == "bullet") << gun;
    }
}

/// A lap time "m:ss.hh" as its three numbers.
RecordEntry LapOf(const std::string& text)
{
    RecordEntry entry;
    entry.name = "DEMO";
    std::sscanf(text.c_str(), "%d:%d.%d", &entry.minutes, &entry.seconds, &entry.hundredths);
    return entry;
}

/// What the results screen showed agrees with the race; a mine was dropped; the lap clock waited for the start.
void ExpectResultsMinesAndClock(std::map<std::string, std::string>& report)
{
    const std::string place = report["place"];
    EXPECT_EQ(report["result_place"], place);
    EXPECT_EQ(report["result_lap"], report["lap"]);
    EXPECT_EQ(report["result_points"], std::to_string(PointsFor(place)));
    EXPECT_EQ(report["result_money"], std::to_string(PointsFor(place) * 10));
    // Without a place the race was lost, and the results say why, or ended early when the opponents wrecked the
    // player's car.
    if (place == "none") {
        EXPECT_TRUE(report["result_outcome"] == "lost_checkpoint" || report["result_outcome"] == "lost_places" ||
                    report["result_outcome"] == "proigrish!")
            << report["result_outcome"];
    } else {
        EXPECT_EQ(report["result_outcome"], "finish!");
    }
    EXPECT_EQ(report["mines_fitted"], "4") << "Auto buys a contact mine";
    EXPECT_EQ(report["mines_dropped"], "1");
    EXPECT_EQ(report["start_clock"], "0:0.0") << "the lap clock starts when the cars are let go";
}

/// The garage's Weapon button went twice round the weapons on offer (three in the first mission): each round
/// bought every weapon once, by its name, and ended on the car's own weapon with the money as it was; the second
/// bought back the weapons sold in the first, in the same order.
void ExpectWeaponRounds(std::map<std::string, std::string>& report)
{
    ASSERT_EQ(report["weapons_offered"], "3");
    std::vector<std::string> round;
    std::stringstream names(report["weapon_round1"]);
    for (std::string name; std::getline(names, name, ',');)
        round.push_back(name);
    ASSERT_EQ(round.size(), 3u) << report["weapon_round1"];
    EXPECT_EQ(std::set<std::string>(round.begin(), round.end()).size(), 3u) << report["weapon_round1"];
    EXPECT_EQ(round.back(), report["weapon_first"]);
    EXPECT_EQ(report["weapon_round2"], report["weapon_round1"]);
    EXPECT_EQ(report["weapons_named"], "true");
    EXPECT_EQ(report["weapon_money_kept"], "true");
}

/// The view key's three views, as the eye's distances from the car "a/b/c": three views apart from each other.
void ExpectThreeViews(const std::string& text)
{
    float d[3] = {-1, -1, -1};
    ASSERT_EQ(std::sscanf(text.c_str(), "%f/%f/%f", &d[0], &d[1], &d[2]), 3) << text;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(d[i], 0) << text;
        EXPECT_GT(std::fabs(d[i] - d[(i + 1) % 3]), 1.0f) << text;
    }
}

/// The best times entered under the profile's name: only finished races enter theirs.
int ProfileRecords(const CPGameData& data)
{
    return int(std::count_if(data.records[0].begin(), data.records[0].end(),
                             [](const RecordEntry& r) { return r.name == "DEMO"; }));
}

bool HasRecord(const CPGameData& data, const RecordEntry& lap)
{
    for (const RecordEntry& r : data.records[0])
        if (r.name == lap.name && r.minutes == lap.minutes && r.seconds == lap.seconds &&
            r.hundredths == lap.hundredths)
            return true;
    return false;
}

/// The race's effects as the autoplay saw them: the boulder's bolt drawn frame after frame, a health bar placed on
/// the screen over an opponent, and the fuel crate burning down; and the sun's flare as the level saw it (its log).
void ExpectRaceEffects(std::map<std::string, std::string>& report, const std::string& errors)
{
    ASSERT_NE(report["bolt_frames"], "none") << "no bolt was thrown";
    EXPECT_GE(std::stoi(report["bolt_frames"]), 3) << "a bolt is drawn for several frames";
    // Each race's level reports its flare's sightings when it goes; the longest race counts.
    const std::string flare = "Lens flare: the light source was in view in ";
    int mostFrames = -1;
    for (size_t seen = errors.find(flare); seen != std::string::npos; seen = errors.find(flare, seen + 1))
        mostFrames = std::max(mostFrames, std::atoi(errors.c_str() + seen + flare.size()));
    ASSERT_GE(mostFrames, 0) << "the sun's flare was never in view";
    EXPECT_GE(mostFrames, 10) << "the flare is seen for a while, not a frame";
    ASSERT_NE(report["bar_x"], "none") << "no health bar over an opponent";
    EXPECT_GE(std::stoi(report["bar_x"]), 0);
    EXPECT_LT(std::stoi(report["bar_x"]), 1024);
    EXPECT_GE(std::stoi(report["bar_y"]), 0);
    EXPECT_LT(std::stoi(report["bar_y"]), 768);
    EXPECT_GT(std::stoi(report["bar_fill"]), 0);
}

/// The race map: the player's dot starts on the lap of the map's picture, and it moves, as the opponents' dots do
/// (`rivals`: in a race that every opponent drives round the lap).
void ExpectRaceMap(std::map<std::string, std::string>& report, const fs::path& game, bool rivals)
{
    ASSERT_NE(report["map_start_x"], "none") << "no dot on the race map";
    std::ifstream in(game / "Data" / "Textures" / "racemap.tga", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    DecodedImage picture;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), 4096, picture, nullptr));
    const int x = std::stoi(report["map_start_x"]), y = std::stoi(report["map_start_y"]);
    bool onLap = false; // the road's light texels within the dot's reach
    for (int v = std::max(0, y - 4); v <= y + 4 && v < int(picture.height); ++v)
        for (int u = std::max(0, x - 4); u <= x + 4 && u < int(picture.width); ++u) {
            const uint8_t* p = &picture.pixels[0][(size_t(v) * picture.width + u) * 4];
            onLap = onLap || (p[0] > 0x80 && p[1] > 0x80 && p[2] > 0x80 && p[3] > 0xC0);
        }
    EXPECT_TRUE(onLap) << "the player's dot starts off the lap, at " << x << "," << y;
    EXPECT_GE(std::atoi(report["map_dot0"].c_str()), 30) << "the player's dot stays where it is";
    for (int i = 1; rivals && i <= 5; ++i)
        EXPECT_GE(std::atoi(report["map_dot" + std::to_string(i)].c_str()), 30) << "opponent " << i;
}

TEST_F(Autoplay, APlayerRacesSavesAndComesBack)
{
    const std::string bindings = m_folder.Read("game/Actions.cfg");
    Run();

    auto report = Report();
    ASSERT_FALSE(report.empty()) << "autoplay.txt is missing";
    EXPECT_EQ(report["profile"], "DEMO");
    EXPECT_GE(std::stoi(report["fire"]), 1) << "no shot was fired at an opponent";
    EXPECT_GE(std::stoi(report["hits"]), 1) << "no shot hit an opponent";
    const std::string place = report["place"];
    EXPECT_TRUE(place == "1st" || place == "2nd" || place == "3rd" || place == "none") << place;
    // The opponents fight back: a lap race whose car they wreck ends without a lap.
    const bool firstLapDriven = report["lap"] != "none";
    if (!firstLapDriven) {
        EXPECT_EQ(report["result_outcome"], "proigrish!") << "the lap was not finished";
    }
    const RecordEntry firstLap = firstLapDriven ? LapOf(report["lap"]) : RecordEntry{};
    ExpectResultsMinesAndClock(report);
    ExpectWeaponRounds(report);
    ExpectSuperWeapon(report);
    // The checkpoint run: the flags reached in turn, each adding the seconds of the leg after it (25 and 40); the
    // third is passed by, and crossing the start line after it finishes nothing: the car is wrecked there, and the
    // racer's own defeat ends the run, lost.
    const std::string reached = report["run_reached"];
    EXPECT_TRUE(reached == "1" || reached == "1,2") << reached;
    EXPECT_EQ(report["run_added"], reached == "1,2" ? "65" : "25");
    EXPECT_EQ(report["run_place"], "none");
    if (reached == "1,2") {
        EXPECT_EQ(report["defeat"], "true");
    }
    ExpectRaceEffects(report, m_folder.Read("stderr.txt"));
    ExpectRaceMap(report, Game(), false);

    const std::optional<SaveRecord> save = ReadSave(0);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->profileName, "DEMO");
    EXPECT_EQ(save->carName, "hawk");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(save->time.year, local.tm_year + 1900);
    EXPECT_EQ(save->time.month, local.tm_mon + 1);
    EXPECT_EQ(save->time.day, local.tm_mday);
    EXPECT_EQ(save->racesPassed, 3);
    EXPECT_EQ(save->points, PointsFor(place));

    if (firstLapDriven) {
        CPGameData data;
        ASSERT_TRUE(LoadScores(data)) << "scores.dat does not hold 42 records";
        EXPECT_TRUE(HasRecord(data, firstLap)) << report["lap"];
        // The lost run's lap entered no best time.
        EXPECT_EQ(ProfileRecords(data), 1);
    } else {
        CPGameData data;
        EXPECT_TRUE(!LoadScores(data) || ProfileRecords(data) == 0) << "the lost run entered a best time";
    }
    // Options: "fire" moved to F and was saved, every other line as it was; the sound volume went a step down.
    std::string rebound = bindings;
    const size_t fireLine = rebound.find("fire;Fire;Space;false\r\n");
    ASSERT_NE(fireLine, std::string::npos) << bindings;
    rebound.replace(fireLine, std::strlen("fire;Fire;Space;false"), "fire;Fire;F;false");
    EXPECT_EQ(m_folder.Read("game/Actions.cfg"), rebound);
    EXPECT_EQ(report["firekey"], "F");
    EXPECT_EQ(report["sound"], "0.40");
    const std::string settings = m_folder.Read("game/config.cfg");
    EXPECT_NE(settings.find("soundVolume = 0.4\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("musicVolume = 0.5\r\n"), std::string::npos) << settings;
    ExpectThreeViews(report["views"]);

    // The next start continues the profile.
    auto firstReport = report;
    Run();
    report = Report();
    ExpectPickupsAndFire(firstReport, report);
    ExpectWeaponKept(firstReport, report);
    EXPECT_EQ(report["continued"], "true");
    // This race stops after the first gate: the time to reach the next runs out, and the race ends by itself on the
    // results screen as lost there, soon after the HUD said so (unless the opponents wrecked the car before).
    const bool secondLapDriven = report["lap"] != "none";
    EXPECT_FALSE(secondLapDriven) << "a race lost at a gate has no lap time";
    if (report["defeat"] == "true") {
        EXPECT_EQ(report["result_outcome"], "proigrish!");
    } else {
        EXPECT_EQ(report["result_outcome"], "lost_checkpoint");
        EXPECT_EQ(report["place"], "none");
        ASSERT_NE(report["lost_after"], "none") << "the loss was never told";
        EXPECT_LE(std::stof(report["lost_after"]), 5.0f) << "a lost race goes on";
    }
    ExpectResultsMinesAndClock(report);
    ExpectWeaponRounds(report);
    EXPECT_EQ(std::stoi(report["super_after"]), std::stoi(report["super_before"]) - 1) << "the garage sold no charge";
    ExpectRaceMap(report, Game(), true);
    const std::optional<SaveRecord> again = ReadSave(0);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->profileName, "DEMO");
    EXPECT_EQ(again->racesPassed, 4);
    CPGameData data;
    ASSERT_TRUE(LoadScores(data));
    if (firstLapDriven) {
        EXPECT_TRUE(HasRecord(data, firstLap));
    }
    EXPECT_EQ(ProfileRecords(data), firstLapDriven ? 1 : 0) << "the lost race entered a best time";
    EXPECT_EQ(m_folder.Read("game/Actions.cfg"), rebound);
    EXPECT_EQ(report["firekey"], "F") << "the binding held over the restart";
    EXPECT_EQ(report["sound"], "0.30") << "the volume held over the restart and went down again";
}

/// Leaving in the middle of a race: the music volume written back is the one the player set, whatever the race
/// did with the music meanwhile.
TEST_F(Autoplay, LeavingMidRaceKeepsThePlayersMusicVolume)
{
    std::string config = m_folder.Read("game/config.cfg");
    const size_t music = config.find("musicVolume = ");
    ASSERT_NE(music, std::string::npos) << config;
    config.replace(music, config.find('\r', music) - music, "musicVolume = 0.7");
    m_folder.Write("game/config.cfg", config);

    bool signalled = false;
    Run([&](const std::string& line, pid_t child) {
        if (line == "autoplay: racing" && !signalled) {
            signalled = true;
            kill(child, SIGTERM);
        }
    });
    ASSERT_TRUE(signalled) << "the race never got under way";
    const std::string settings = m_folder.Read("game/config.cfg");
    EXPECT_NE(settings.find("musicVolume = 0.7\r\n"), std::string::npos) << settings;
}

} // namespace
