/*
 * Checks the level file parser against bytes made by the level writer. A sample level is written
 * to memory, then cut short, patched at offsets the writer reports in its Layout, or enlarged, and
 * passed to ParseLevelFile. The parser must round-trip the sample exactly and refuse truncated
 * files, counts and lengths that cannot fit, and poses or segment points that are non-finite or
 * too far out. It must tolerate a few unchecked floats, absent lights and trailing bytes, and take
 * time linear in the file's size. PlanLevel is then asked for the pieces a race needs, and a disk
 * fixture checks that ReadLevelFile loads only plain names from the levels folder.
 */
#include "Level/LevelFile.h"
#include "Level/LevelPlan.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"
#include "levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lw = levelwriter;

namespace {

// Parses into a throwaway LevelFileData, so callers see only success and, when they ask for it,
// the parser's reason text.
bool Parses(const lw::Bytes& bytes, std::string* why = nullptr)
{
    LevelFileData level;
    std::string reason;
    const bool ok = ParseLevelFile(bytes.data(), bytes.size(), level, reason);
    if (why)
        *why = reason;
    return ok;
}

} // namespace

TEST(LevelFile, TheSampleLevelRoundTrips)
{
    const lw::Level written = lw::SampleLevel();
    const lw::Bytes bytes = lw::WriteLevel(written);
    LevelFileData read;
    std::string reason;
    ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_EQ(read.lightCount, 1);
    EXPECT_EQ(read.trailingBytes, 0u);
    ASSERT_EQ(read.objects.size(), written.objects.size());
    for (size_t i = 0; i < read.objects.size(); ++i) {
        const auto& a = read.objects[i];
        const auto& b = written.objects[i];
        EXPECT_EQ(a.name, b.name);
        // Exact float equality throughout: the round trip must give back every value the writer
        // put in, not an approximation of it.
        EXPECT_TRUE(a.position == b.position) << a.name;
        EXPECT_TRUE(a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
                    a.rotation.w == b.rotation.w)
            << a.name;
        EXPECT_TRUE(a.scale == b.scale) << a.name;
    }
    // The sample has three splines, all closed, and each of their segments' four points must come
    // back as written.
    ASSERT_EQ(read.splines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.splines[i].name, written.splines[i].name);
        EXPECT_TRUE(read.splines[i].closed);
        ASSERT_EQ(read.splines[i].segments.size(), written.splines[i].segments.size());
        for (size_t j = 0; j < read.splines[i].segments.size(); ++j) {
            const auto& a = read.splines[i].segments[j];
            const auto& b = written.splines[i].segments[j];
            EXPECT_TRUE(a.p0 == b.p0 && a.c1 == b.c1 && a.c2 == b.c2 && a.p3 == b.p3);
        }
    }
    LevelPlan plan;
    // The parsed sample must also satisfy PlanLevel, which makes it the known-good level that the
    // plan failure cases below depart from.
    EXPECT_TRUE(PlanLevel(read, false, plan, reason)) << reason;
}

TEST(LevelFile, EveryShortPrefixFails)
{
    const lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel());
    // Sizes from 0 up to one byte short of the whole file: every prefix, the empty one included,
    // must be refused, so no record may be read past the end.
    for (size_t n = 0; n < bytes.size(); ++n)
        ASSERT_FALSE(Parses(lw::Truncated(bytes, n))) << n;
}

TEST(LevelFile, CountsAndLengthsThatDoNotFitFail)
{
    lw::Layout at;
    const lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel(), &at);
    // These are the bytes left after each 4-byte count or length field, up to the file's end. A
    // count one more than those bytes could hold, at the divisor's size per record, must be
    // refused.
    const int32_t afterObjectCount = int32_t(at.end - at.objectCount - 4);
    const int32_t afterSplineCount = int32_t(at.end - at.splineCount - 4);
    const int32_t afterSegmentCount = int32_t(at.end - at.firstSegmentCount - 4);
    const int32_t afterName = int32_t(at.end - at.firstObjectName - 4);
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // 48 is one segment: four points of three 4-byte floats. The other divisors are used the same
    // way, so each "remaining + 1" count claims one record more than the rest of the file could
    // hold, and 0x7fffffff is the largest int32.
    const Case cases[] = {
        {"object count -1", at.objectCount, -1},
        {"object count huge", at.objectCount, 0x7fffffff},
        {"object count remaining + 1", at.objectCount, afterObjectCount / 44 + 1},
        {"spline count -1", at.splineCount, -1},
        {"spline count huge", at.splineCount, 0x7fffffff},
        {"spline count remaining + 1", at.splineCount, afterSplineCount / 12 + 1},
        {"segment count huge", at.firstSegmentCount, 0x7fffffff},
        {"segment count remaining + 1", at.firstSegmentCount, afterSegmentCount / 48 + 1},
        {"light count huge", at.lightCount, 0x7fffffff},
        {"name length -1", at.firstObjectName, -1},
        {"name length huge", at.firstObjectName, 0x7fffffff},
        {"name length remaining + 1", at.firstObjectName, afterName + 1},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Parses(lw::WithInt(bytes, c.offset, c.value), &why)) << c.what;
        // Each refusal must mention bytes in its reason, so a log names the size check, rather
        // than some later symptom, as the cause.
        EXPECT_NE(why.find("byte"), std::string::npos) << c.what << ": " << why;
    }
}

TEST(LevelFile, PosesAndSegmentPointsMustBeFiniteAndNear)
{
    lw::Layout at;
    const lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel(), &at);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1.0e6 is accepted below while 1.5e6 and 2.0e6 are refused, so the allowed magnitude lies
    // between them. The three offsets patch the first pose float, the first object's scale z (its
    // tenth pose float) and the first segment's twelfth float.
    for (float bad : {nan, inf, -inf, 2.0e6f, -1.5e6f}) {
        EXPECT_FALSE(Parses(lw::WithFloat(bytes, at.firstObjectPose, bad))) << bad;
        EXPECT_FALSE(Parses(lw::WithFloat(bytes, at.firstObjectPose + 9 * 4, bad))) << bad; // scale z
        EXPECT_FALSE(Parses(lw::WithFloat(bytes, at.firstSegmentFloat + 11 * 4, bad))) << bad;
    }
    EXPECT_TRUE(Parses(lw::WithFloat(bytes, at.firstObjectPose, 1.0e6f)));
}

TEST(LevelFile, DroppedFloatsAndMissingLightsStillLoad)
{
    lw::Layout at;
    const lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel(), &at);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in the file's very first float, or 8 bytes into the first light's floats, is not
    // checked: such values may be dropped but must not fail the load.
    EXPECT_TRUE(Parses(lw::WithFloat(bytes, 0, nan)));
    EXPECT_TRUE(Parses(lw::WithFloat(bytes, at.firstLightFloat + 8, nan)));

    // Light counts of -1 and 0 both mean no lights, and every object must still be read after
    // them.
    for (int32_t none : {-1, 0}) {
        lw::Level level = lw::SampleLevel();
        level.lightCount = none;
        const lw::Bytes noLights = lw::WriteLevel(level);
        LevelFileData read;
        std::string reason;
        EXPECT_TRUE(ParseLevelFile(noLights.data(), noLights.size(), read, reason)) << none << reason;
        EXPECT_EQ(read.objects.size(), level.objects.size());
    }
    lw::Level many = lw::SampleLevel();
    many.lightCount = 4;
    EXPECT_TRUE(Parses(lw::WriteLevel(many)));
}

TEST(LevelFile, SegmentCountsBelowOneMeanNoSegments)
{
    lw::Level level = lw::SampleLevel();
    // The fourth field is written as the segment count; -5 must read as a spline with no segments,
    // not as a refusal.
    level.splines.push_back({"extra", false, {}, -5});
    const lw::Bytes bytes = lw::WriteLevel(level);
    LevelFileData read;
    std::string reason;
    ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), read, reason)) << reason;
    ASSERT_EQ(read.splines.size(), 4u);
    EXPECT_TRUE(read.splines[3].segments.empty());
}

TEST(LevelFile, ParsingTakesTimeLinearInTheFilesSize)
{
    // 16 MB, far past what a load reads, half of it one spline's name and the rest its segments: work per segment
    // that grew with the name would be some 10^12 bytes copied. The budget is far above a linear parse, even on a
    // sanitizer build.
    constexpr size_t kBytes = size_t(16) << 20;
    lw::Level level = lw::SampleLevel();
    lw::Spline& spline = level.splines.emplace_back();
    spline.name.assign(kBytes / 2, 'n');
    // The size with the long name is measured first, so the segments fill the rest up to 16 MB at
    // 48 bytes each.
    const size_t room = kBytes - lw::WriteLevel(level).size();
    spline.segments.resize(room / 48);
    const lw::Bytes bytes = lw::WriteLevel(level);

    LevelFileData read;
    std::string reason;
    // Thread CPU time, not wall time, so other load on the machine does not eat into the 10-second
    // budget.
    const double start = ThreadCpuSeconds();
    EXPECT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_LT(ThreadCpuSeconds() - start, 10.0);
    ASSERT_EQ(read.splines.size(), 4u);
    EXPECT_EQ(read.splines[3].segments.size(), room / 48);
}

TEST(LevelFile, TrailingBytesAreCountedAndIgnored)
{
    lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel());
    // Three bytes after the last record are counted in trailingBytes rather than refused.
    bytes.insert(bytes.end(), {1, 2, 3});
    LevelFileData read;
    std::string reason;
    ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), read, reason));
    EXPECT_EQ(read.trailingBytes, 3u);
}

TEST(LevelFile, PlanRequiresARingBothBordersAndBothPosts)
{
    struct Case {
        const char* drop;
        const char* reason;
    };
    // Each case removes every spline and object of one name and expects the plan's reason to
    // mention the missing piece. The borders are named in quotes, while the posts are described in
    // words.
    for (const Case c : {Case{"c_path", "c_path"}, Case{"left", "\"left\""}, Case{"right", "\"right\""},
                         Case{"stolb_start_left", "left start post"}, Case{"stolb_start_right", "right start post"}}) {
        lw::Level level = lw::SampleLevel();
        std::erase_if(level.splines, [&](const lw::Spline& s) { return s.name == c.drop; });
        std::erase_if(level.objects, [&](const lw::Object& o) { return o.name == c.drop; });
        const lw::Bytes bytes = lw::WriteLevel(level);
        LevelFileData read;
        LevelPlan plan;
        std::string reason;
        ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), read, reason));
        EXPECT_FALSE(PlanLevel(read, false, plan, reason)) << c.drop;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // A path whose pieces all stand upright has no ring.
    lw::Level level = lw::SampleLevel();
    // A single segment whose four points differ only in z, so the path has no horizontal extent.
    level.splines[0].segments = {{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 30}}};
    const lw::Bytes bytes = lw::WriteLevel(level);
    LevelFileData read;
    LevelPlan plan;
    std::string reason;
    ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), read, reason));
    EXPECT_FALSE(PlanLevel(read, false, plan, reason));
}

class LevelFileOnDisk : public ::testing::Test {
protected:
    // Every path resolves under the test's own folder, so the level files written below are the
    // only ones found.
    void SetUp() override { GetPathResolver().SetRoot(m_dir.Path()); }
    TempDir m_dir;
};

TEST_F(LevelFileOnDisk, ReadsANamedLevelAndNamesTheFileOnFailure)
{
    const lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel());
    m_dir.Write("Data/Levels/level1.lvl", std::string(bytes.begin(), bytes.end()));
    // Only the first 100 bytes, a prefix the parser refuses.
    m_dir.Write("Data/Levels/broken.lvl", std::string(bytes.begin(), bytes.begin() + 100));
    LevelFileData level;
    EXPECT_TRUE(ReadLevelFile("level1", level));
    EXPECT_EQ(level.splines.size(), 3u);

    LogCapture log;
    EXPECT_FALSE(ReadLevelFile("broken", level));
    EXPECT_TRUE(log.Contains("broken.lvl")) << log.Text();
    // A failed read leaves the data empty, even though the previous call had filled it.
    EXPECT_TRUE(level.objects.empty());
    log.Clear();
    EXPECT_FALSE(ReadLevelFile("missing", level));
    EXPECT_TRUE(log.Contains("missing.lvl")) << log.Text();
}

TEST_F(LevelFileOnDisk, EmptyAbsoluteOrEscapingNamesCountAsMissing)
{
    const lw::Bytes bytes = lw::WriteLevel(lw::SampleLevel());
    // A real level sits one folder up, so an escaping name would find a file unless the name is
    // refused first.
    m_dir.Write("Data/level1.lvl", std::string(bytes.begin(), bytes.end()));
    m_dir.Write("Data/Levels/level1.lvl", std::string(bytes.begin(), bytes.end()));
    LogCapture log;
    LevelFileData level;
    for (const char* name : {"", "..\\level1", "../level1", "/tmp/level1", "\\level1", "C:level1", "..", "sub/level1"})
        EXPECT_FALSE(ReadLevelFile(name, level)) << name;
    // The string's length is given so that the bytes after the embedded NUL are kept. Capital
    // letters are allowed in a name.
    EXPECT_FALSE(IsLevelName(std::string("level1\0x", 8)));
    EXPECT_TRUE(IsLevelName("Level1"));
}
