// The sample game's results screen as a player sees it, drawn by the game's own start-up on SDL's offscreen driver:
// the outcome of the race, whatever its length, stands centred under the centred title, also when the game's texts
// and glyph files come from a pack archive.

#include "InProcessGame.h"
#include "SampleFrames.h"
#include "Core/PackArchive.h"
#include "Core/PackWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

/// The middle of the glyph pixels' horizontal extent in the rows [y, y + h); -1 when the rows hold none.
double GlyphCentre(const FrameProbe& probe, int y, int h)
{
    int left = probe.width, right = -1;
    for (int row = y; row < y + h; ++row)
        for (int column = 0; column < probe.width; ++column)
            if (Glyph(probe.At(column, row))) {
                left = std::min(left, column);
                right = std::max(right, column);
            }
    return right < 0 ? -1 : (left + right) / 2.0;
}

class GlSampleResults : public InProcessGame {
protected:
    void MakeGame() override { CopySampleGame(Game()); }

    /// One run that shows the results screen with the outcome's text key for a second of game time and 60 passes.
    void ShowResults(const std::string& outcome, FrameProbe& probe)
    {
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local shown, passes, screen = 0, 0, nil
function Autoplay()
    passes = passes + 1
    if screen == nil and passes == 5 then
        screen = CreateInterface("results", 0)
        ActivateInterface(screen)
        SendCommandByName("results", "show", "2nd,1:02.50,20,200,)" << outcome << R"(")
    elseif screen then
        shown = shown + GetDeltaTime()
        if shown > 1 and passes >= 60 then
            SendCommandByName("gamemenu", "button", "quit")
        end
    end
end
)";
        ASSERT_EQ(RunGame(probe), 0);
        ASSERT_EQ(probe.frame.size(), 1024u * 768u);
    }

    /// The title ("results_title", large font at y 100) and the outcome (y 190) shown for each outcome stand centred
    /// on the screen's middle, x 512, within a glyph's rounding.
    void ExpectCentred(const std::vector<const char*>& outcomes)
    {
        for (const char* outcome : outcomes) {
            SCOPED_TRACE(outcome);
            FrameProbe probe;
            ShowResults(outcome, probe);
            const double title = GlyphCentre(probe, 100, 34), text = GlyphCentre(probe, 190, 34);
            ASSERT_GE(title, 0) << "no title";
            ASSERT_GE(text, 0) << "no outcome";
            EXPECT_NEAR(title, 512, 4);
            EXPECT_NEAR(text, 512, 4);
        }
    }

    void TearDown() override
    {
        ClearPackArchives();
        InProcessGame::TearDown();
    }
};

TEST_F(GlSampleResults, TheOutcomeStandsCentredUnderTheTitle)
{
    // Every outcome the race gives, short and long.
    ExpectCentred({"finish!", "proigrish!", "given_up", "lost_checkpoint", "lost_places", "lost_time"});
}

TEST_F(GlSampleResults, TheOutcomeStandsCentredWithTheTextsAndGlyphsInAPack)
{
    // The texts and the glyph widths only in a pack archive, as a packed game ships them: the screen is drawn from
    // what the engine reads, not from loose files.
    PackNode fonts{"Fonts", true, {}, {}};
    PackNode data{"Data", true, {}, {}};
    for (const char* file : {"Fonts/large.fnt", "Fonts/small.fnt", "strings.txt"}) {
        const fs::path path = Game() / "Data" / file;
        std::ifstream in(path, std::ios::binary);
        PackNode node{path.filename().string(), false, {std::istreambuf_iterator<char>(in), {}}, {}};
        (std::string(file).starts_with("Fonts/") ? fonts : data).children.push_back(std::move(node));
        fs::remove(path);
    }
    data.children.push_back(std::move(fonts));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildPackImage(data, image, error)) << error;
    std::ofstream(Game() / "Data" / "game2.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    ExpectCentred({"finish!", "lost_places"});
}

} // namespace
