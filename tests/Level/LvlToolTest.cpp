/*
 * Runs the lvltool program as a child process against level files that the levelwriter library
 * writes into a temporary folder, then checks its standard output, error text and exit code. Write
 * turns a built level into bytes on disk, RunLvltool runs the tool, and Has looks for a line in
 * the output. The tests cover the dump listing of the sample level, how object names map to rules,
 * failure reports for damaged or missing files, and the sample command with its option checks.
 */
#include "Level/LevelFile.h"

#include "TestSupport/RunTool.h"
#include "TestSupport/TempDir.h"
#include "levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace lw = levelwriter;
namespace fs = std::filesystem;

namespace {

// Starts the tool whose path the build supplies as VX_LVLTOOL, passing the temporary folder to
// RunTool. The returned ToolRun carries the exit code and the captured out and err text.
ToolRun RunLvltool(const TempDir& dir, std::vector<std::string> args)
{
    return RunTool(VX_LVLTOOL, std::move(args), dir);
}

// Serialises the level with WriteLevel and stores the bytes under name in dir. It returns the full
// path as text, so the result can go straight into a tool's argument list.
std::string Write(const TempDir& dir, const std::string& name, const lw::Level& level)
{
    const lw::Bytes bytes = lw::WriteLevel(level);
    // The byte vector is handed to TempDir::Write as a std::string built from the same begin and
    // end range, so no byte is dropped or added.
    return dir.Write(name, std::string(bytes.begin(), bytes.end())).string();
}

// Requires a newline straight after the text, so the expected text must run to the end of a line.
// The start of the line is not checked, so a longer line that ends in the same text also matches.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

} // namespace

TEST(Lvltool, DumpsTheSampleLevel)
{
    TempDir dir;
    // Each object line gives the index, the quoted name and the rule the name falls under, plus
    // extras such as the .rdf description or the checkpoint number to two decimals. The spline
    // line gives its closed flag, segment count, length and node count.
    const ToolRun run = RunLvltool(dir, {"dump", Write(dir, "level1.lvl", lw::SampleLevel())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* line :
         {"object 0 \"stolb_start_left\" left-post", "object 1 \"stolb_start_right\" right-post",
          "object 2 \"player\" player", "object 3 \"enemy1\" enemy", "object 8 \"checkpoint1,45\" object "
          "\"checkpoint.rdf\" checkpoint 45.00",
          "object 11 \"arrow_blue1\" object \"arrow_blue.rdf\" arrow", "object 13 \"tree1\" object \"tree.rdf\"",
          "object 22 \"track_straight1\" object \"track_straight.rdf\"",
          "object 27 \"track_bend1\" object \"track_bend.rdf\"", "object 40 \"chk1_flag\" check \"1\" \"flag.rdf\"",
          "object 41 \"src_spawn1\" source \"spawn\"",
          "spline \"c_path\" closed 1 segments 6 length 1676.74 nodes 160", "ok"})
        EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
    // A good dump writes nothing at all to standard error.
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(Lvltool, DumpFollowsTheNameRules)
{
    TempDir dir;
    lw::Level level = lw::SampleLevel();
    // Replaces the sample's objects with names chosen to hit each naming rule. The two start posts
    // stay at the front, because the next test shows that a level without its first object fails
    // with a left start post error.
    level.objects = {{"stolb_start_left", {}, {}, {1, 1, 1}}, {"stolb_start_right", {}, {}, {1, 1, 1}},
                     {"player2", {}, {}, {1, 1, 1}},          {"enemy12", {}, {}, {1, 1, 1}},
                     {"enemy_a", {}, {}, {1, 1, 1}},          {"checkpoint3,25", {}, {}, {1, 1, 1}},
                     {"src_fire7", {}, {}, {1, 1, 1}},        {"srcfire", {}, {}, {1, 1, 1}},
                     {"src", {}, {}, {1, 1, 1}},              {"chk12_flag", {}, {}, {1, 1, 1}},
                     {"a1b2", {}, {}, {1, 1, 1}}};
    const std::string file = Write(dir, "names.lvl", level);
    const ToolRun run = RunLvltool(dir, {"dump", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Traced from the expectations: "src_fire7" loses its first four characters and its trailing
    // digit to give key "fire", so "srcfire" gives "ire" and "src" gives an empty key. "a1b2"
    // loses only its final digit and becomes "a1b.rdf". "checkpoint3,25" takes 25 from after the
    // comma and prints it as 25.00.
    for (const char* line :
         {"object 2 \"player2\" player", "object 3 \"enemy12\" enemy", "object 4 \"enemy_a\" enemy",
          "object 5 \"checkpoint3,25\" object \"checkpoint.rdf\" checkpoint 25.00",
          "object 6 \"src_fire7\" source \"fire\"", "object 7 \"srcfire\" source \"ire\"", "object 8 \"src\" source \"\"",
          "object 9 \"chk12_flag\" check \"12\" \"flag.rdf\"", "object 10 \"a1b2\" object \"a1b.rdf\""})
        EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
    // --single turns the checkpoint object into the skip rule, matching ClassifyObject with single
    // set in ObjectNamesTest.
    const ToolRun single = RunLvltool(dir, {"dump", file, "--single"});
    EXPECT_EQ(single.exitCode, 0);
    EXPECT_TRUE(Has(single.out, "object 5 \"checkpoint3,25\" skip")) << single.out;
}

TEST(Lvltool, ADamagedFileFailsNamingFileAndReason)
{
    TempDir dir;
    lw::Layout at;
    // Passing a Layout records where WriteLevel put each field. That lets the object count alone
    // be overwritten in place with -1, leaving the rest of the file valid.
    const lw::Bytes good = lw::WriteLevel(lw::SampleLevel(), &at);
    const lw::Bytes bad = lw::WithInt(good, at.objectCount, -1);
    const std::string file = dir.Write("bad.lvl", std::string(bad.begin(), bad.end())).string();
    ToolRun run = RunLvltool(dir, {"dump", file});
    // A failed dump exits with 1, prints nothing on standard output, and names both the file path
    // and the reason in the error text.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("object count"), std::string::npos) << run.err;

    lw::Level noPost = lw::SampleLevel();
    noPost.objects.erase(noPost.objects.begin());
    run = RunLvltool(dir, {"dump", Write(dir, "nopost.lvl", noPost)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("left start post"), std::string::npos) << run.err;

    // A path with no file behind it fails the same way, and the error still names the file.
    run = RunLvltool(dir, {"dump", (dir.Path() / "absent.lvl").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("absent.lvl"), std::string::npos);
}

TEST(Lvltool, SampleWritesTheBuildersLevelAndAMirroredReverse)
{
    TempDir dir;
    // sample writes under Data/Levels in the given folder, by default as level1.lvl. The file must
    // equal WriteLevel(SampleLevel()) byte for byte.
    ToolRun run = RunLvltool(dir, {"sample", dir.Path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const lw::Bytes builder = lw::WriteLevel(lw::SampleLevel());
    EXPECT_EQ(dir.Read("Data/Levels/level1.lvl"), std::string(builder.begin(), builder.end()));

    // --name picks the file name, --reversed mirrors the level and --enemies sets the enemy count.
    // The result is read back with the game's own ParseLevelFile rather than the writer.
    run = RunLvltool(dir, {"sample", dir.Path().string(), "--name", "back", "--reversed", "--enemies", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = dir.Read("Data/Levels/back.lvl");
    LevelFileData read;
    std::string reason;
    // ParseLevelFile takes a raw byte pointer and length, fills read, and leaves its failure text
    // in reason for the assertion message.
    ASSERT_TRUE(ParseLevelFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, reason)) << reason;
    int enemies = 0;
    for (const auto& o : read.objects) {
        if (o.name == "player") {
            EXPECT_FLOAT_EQ(o.position.x, -222.5f);
            EXPECT_FLOAT_EQ(o.position.y, -150.0f);
            // Turned by pi: the nose (local -Y) now points along +X.
            EXPECT_NEAR(o.rotation.z, 0.70711f, 1e-5);
            EXPECT_NEAR(o.rotation.w, 0.70711f, 1e-5);
        }
        if (o.name == "stolb_start_left") {
            EXPECT_FLOAT_EQ(o.position.x, -173.0f);
        }
        // Counts every object whose name begins with enemy; the total must equal the 2 asked for
        // with --enemies.
        enemies += o.name.starts_with("enemy");
    }
    EXPECT_EQ(enemies, 2);

    // Each argument list must be refused with a non-zero exit and some error text: a non-numeric
    // enemy count, a negative radius, a name that climbs out of the folder, an unknown option, and
    // a dump with no file. bad.back() identifies the failing case.
    for (std::vector<std::string> bad : {std::vector<std::string>{"sample", dir.Path().string(), "--enemies", "x"},
                                         {"sample", dir.Path().string(), "--radius", "-5"},
                                         {"sample", dir.Path().string(), "--name", "../up"},
                                         {"sample", dir.Path().string(), "--bogus"},
                                         {"dump"}}) {
        run = RunLvltool(dir, bad);
        EXPECT_NE(run.exitCode, 0) << bad.back();
        EXPECT_FALSE(run.err.empty());
    }
}
