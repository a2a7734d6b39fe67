// The game program with a damaged music track: the track is reported, the game runs on without music and the run
// ends with status 0, leaving no sanitizer report (the decoder's own leftovers are its library's, not ours).

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(MalformedMusic, ATruncatedThemeIsReportedAndTheRunEndsCleanly)
{
    ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM));
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    const fs::path theme = game / "Data" / "Music" / "theme.ogg";
    ASSERT_TRUE(fs::exists(theme));
    // Past the first page's header, into the stream's setup: the decoder has begun when it finds the end.
    fs::resize_file(theme, std::min<uintmax_t>(fs::file_size(theme), 4000));

    const GameOutcome outcome =
        RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt", {},
                       {"LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0"});
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_EQ(outcome.status, 0) << errors;
    EXPECT_NE(outcome.output.find("(time)"), std::string::npos) << "the game ran its course:\n" << outcome.output;
    EXPECT_NE(errors.find("theme.ogg"), std::string::npos) << "the damaged track is reported:\n" << errors;
    for (const char* sign : {"Sanitizer", "runtime error"})
        EXPECT_EQ(errors.find(sign), std::string::npos) << sign << " in:\n" << errors;
}
