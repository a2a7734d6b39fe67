// The game program with a damaged music track, or one whose header no device plays: the track is reported, the
// game runs on without music and the run ends with status 0, leaving no sanitizer report (the decoder's own
// leftovers are its library's, not ours).

#include "GameProgram.h"
#include "Sound/SoundTestSupport.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

/// Runs the game whose theme `damage` spoilt; the run must end cleanly and its errors hold every one of `reports`.
void ExpectReportedAndRunOn(const std::function<void(const fs::path& theme)>& damage,
                            const std::vector<std::string>& reports)
{
    ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM));
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    const fs::path theme = game / "Data" / "Music" / "theme.ogg";
    ASSERT_TRUE(fs::exists(theme));
    damage(theme);

    const GameOutcome outcome =
        RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt", {},
                       {"LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0"});
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_EQ(outcome.status, 0) << errors;
    EXPECT_NE(outcome.output.find("(time)"), std::string::npos) << "the game ran its course:\n" << outcome.output;
    for (const std::string& report : reports)
        EXPECT_NE(errors.find(report), std::string::npos) << "the track is reported (" << report << "):\n" << errors;
    for (const char* sign : {"Sanitizer", "runtime error"})
        EXPECT_EQ(errors.find(sign), std::string::npos) << sign << " in:\n" << errors;
}

} // namespace

TEST(MalformedMusic, ATruncatedThemeIsReportedAndTheRunEndsCleanly)
{
    ExpectReportedAndRunOn(
        [](const fs::path& theme) {
            // Past the first page's header, into the stream's setup: the decoder has begun when it finds the end.
            fs::resize_file(theme, std::min<uintmax_t>(fs::file_size(theme), 4000));
        },
        {"theme.ogg"});
}

TEST(MalformedMusic, AThemeAtAnAbsurdRateIsRefusedAndTheRunEndsCleanly)
{
    // What a script could write with io.open: 16 KB whose header asks for 400,000,000 samples a second.
    const soundtest::UnplayableWave wave = soundtest::UnplayableWaves().front();
    ExpectReportedAndRunOn(
        [&wave](const fs::path& theme) {
            std::ofstream(theme, std::ios::binary | std::ios::trunc) << wave.bytes;
        },
        {"theme.ogg", wave.reason});
}
