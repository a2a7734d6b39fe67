// The demo program draws its scene and the loading screen on OpenGL (SDL's offscreen driver); its pictures are read
// back pixel by pixel.

#include "Platform/VideoFixture/VideoFixture.h"
#include "Render/TgaWriter.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Declared here so that Run can copy the test's own environment into the demo's.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// One RGB picture, three bytes a pixel, with the top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Packs a pixel as 0xRRGGBB so that it compares directly with the hex colours in the tests.
    // There is no bounds check. For example, (2, 237) in a 320-wide picture reads bytes from (237
    // * 320 + 2) * 3 = 227526.
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

// Decodes any file stb_image reads, forced to three channels whatever the file holds. The stb
// buffer is copied into the picture and freed, so the Picture owns its bytes.
bool Load(const fs::path& file, Picture& picture)
{
    int channels = 0;
    stbi_uc* data = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 3);
    // stb_image returns null for a missing or undecodable file. The picture's size may already
    // have been written by then.
    if (!data)
        return false;
    picture.rgb.assign(data, data + size_t(picture.width) * picture.height * 3);
    stbi_image_free(data);
    return true;
}

/// Each channel within `tolerance`.
::testing::AssertionResult Near(uint32_t expected, uint32_t actual, int tolerance)
{
    // Red, green and blue are checked one shift at a time. Bits above the 24th, such as alpha, are
    // never compared.
    for (int shift : {16, 8, 0})
        if (std::abs(int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
    return ::testing::AssertionSuccess();
}

class GlRenderDemo : public ::testing::Test {
protected:
    // Each test works on its own copy of the game folder, so the config, videos and textures it
    // writes never reach the build's folder.
    void SetUp() override { fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive); }

    fs::path Game() const { return m_folder.Path() / "game"; }

    /// Runs the demo in the game folder at a screen size; its picture, or an empty one (with a failure).
    Picture Run(int width, int height, std::vector<std::string> arguments)
    {
        // The demo reads its screen size from this file. It is rewritten on every Run, so two runs
        // in one test can differ in size.
        m_folder.Write("game/config.cfg", "screenWidth = " + std::to_string(width) + "\r\nscreenHeight = " +
                                              std::to_string(height) + "\r\nfullScreen = 0\r\n");
        std::vector<std::string> environment;
        // The parent's SDL_VIDEODRIVER and LSAN_OPTIONS are dropped so that they cannot override
        // the two values appended below.
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (text.rfind("SDL_VIDEODRIVER=", 0) != 0 && text.rfind("LSAN_OPTIONS=", 0) != 0)
                environment.push_back(text);
        }
        environment.push_back("SDL_VIDEODRIVER=offscreen");
        environment.push_back("LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0");
        // envp points into the strings of environment, so environment must stay alive until
        // posix_spawn has returned.
        std::vector<char*> envp;
        for (std::string& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        const fs::path shot = m_folder.Path() / "shot.png";
        // Removing the old shot means a child that fails to write a new one cannot leave a picture
        // from an earlier Run to be loaded.
        fs::remove(shot);
        std::string program = VX_RENDER_DEMO;
        // The program path becomes argv[0], and the shot's path goes last after --shot.
        arguments.insert(arguments.begin(), program);
        arguments.push_back("--shot");
        arguments.push_back(shot.string());
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The demo starts in the copied game folder, so the relative paths it reads resolve there.
        posix_spawn_file_actions_addchdir_np(&actions, Game().c_str());
        const std::string log = (m_folder.Path() / "stderr.txt").string();
        // The child's stderr (descriptor 2) goes to a file that each run truncates. Both
        // expectations print that file when they fail.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Picture picture;
        // If the spawn fails, nothing runs and the picture is returned with width 0. The ASSERT_EQ
        // on the width in each test then stops that test.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return picture;
        }
        int status = 0;
        // This blocks until the demo exits. A demo that never exits hangs the test.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << m_folder.Read("stderr.txt");
        EXPECT_TRUE(Load(shot, picture)) << m_folder.Read("stderr.txt");
        return picture;
    }

    TempDir m_folder;
};

// Two runs check the scene's colours and then the same backdrop under a half fade.
TEST_F(GlRenderDemo, SceneLayersAndFade)
{
    const Picture scene = Run(320, 240, {"--frames", "3"});
    ASSERT_EQ(320, scene.width);
    ASSERT_EQ(240, scene.height);
    EXPECT_TRUE(Near(0x202020, scene.At(2, 237), 2)) << "the backdrop on layer 10";
    EXPECT_TRUE(Near(0x0000FF, scene.At(48, 32), 2)) << "the panel on layer 205";
    EXPECT_TRUE(Near(0x40C040, scene.At(160, 120), 2)) << "the middle box's top under the screen's centre";

    // With a fade of 0.5 the backdrop's 0x20 channels halve to 0x10, so the fade darkens toward
    // black.
    const Picture faded = Run(320, 240, {"--frames", "3", "--fade", "0.5"});
    ASSERT_EQ(320, faded.width);
    EXPECT_TRUE(Near(0x101010, faded.At(2, 237), 2));
}

// A 32 x 32 video of three red frames is written into the game copy and shown with --video.
TEST_F(GlRenderDemo, VideoOnAQuadOfItsTextureSlot)
{
    VideoFixture red;
    red.width = red.height = 32;
    red.frames = 3;
    red.colour = [](int) { return 0xFF0000u; };
    ASSERT_TRUE(WriteVideoFixture(Game() / "Data" / "Video" / "red.avi", red));
    const Picture picture = Run(320, 240, {"--frames", "3", "--video", "red.avi"});
    ASSERT_EQ(320, picture.width);
    EXPECT_TRUE(Near(0xFF0000, picture.At(104, 20), 2)) << "the video's texels, in the texture's top-left";
    // This pixel is expected black: the video only fills 32 x 32 texels of a larger texture.
    EXPECT_TRUE(Near(0x000000, picture.At(150, 40), 2)) << "the texture beyond the video's 32 x 32 texels";
    // The untextured quads keep their colours: the video's effect keeps its texture for whoever draws with it next.
    EXPECT_TRUE(Near(0x202020, picture.At(2, 237), 2)) << "the backdrop on layer 10";
    EXPECT_TRUE(Near(0x0000FF, picture.At(48, 32), 2)) << "the panel on layer 205";
}

// Half faded, the frame's alpha is below 255 wherever the fade lies over the picture.
TEST_F(GlRenderDemo, ScreenshotsAreOpaque)
{
    // Half faded, the frame's alpha is below 255 wherever the fade lies over the picture.
    ASSERT_EQ(320, Run(320, 240, {"--frames", "2", "--fade", "0.5"}).width);
    // The shot is decoded again with four channels, because Load drops the alpha that this test
    // counts.
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load((m_folder.Path() / "shot.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(rgba, nullptr);
    int translucent = 0;
    // Every pixel whose alpha is not 0xFF counts as translucent.
    for (int i = 0; i < width * height; ++i)
        translucent += rgba[i * 4 + 3] != 0xFF;
    stbi_image_free(rgba);
    EXPECT_EQ(translucent, 0);
}

TEST_F(GlRenderDemo, LoadingScreenAtHalfWay)
{
    // At 50 percent and 10.24 pixels per percent, the bar should run 512 pixels. Column 256 lies
    // inside it, at the screen's fifth row from the bottom.
    const Picture screen = Run(1024, 768, {"--loading", "50"});
    ASSERT_EQ(1024, screen.width);
    ASSERT_EQ(768, screen.height);
    Picture bar, background;
    ASSERT_TRUE(Load(Game() / "Data" / "Textures" / "load.tga", bar));
    ASSERT_TRUE(Load(Game() / "Data" / "Textures" / "back2.jpg", background));
    // The bar's colour is taken from the top-left texel of the bar's own texture.
    EXPECT_TRUE(Near(bar.At(0, 0), screen.At(256, 763), 2)) << "the bar reaches 10.24 pixels per percent";
    // The background shows the picture's top three quarters: screen row 763 samples the picture near v = 0.75.
    const int row = static_cast<int>(std::lround((763.5 / 768.0) * 0.75 * background.height - 0.5));
    // The tolerance of 10 leaves room for texture filtering, unlike the 2 used for flat colours.
    EXPECT_TRUE(Near(background.At(background.width / 2, row), screen.At(768, 763), 10));
}

TEST_F(GlRenderDemo, SkyDomeGradientAndDepthClear)
{
    // A dome of radius 500 around the eye: 16 segments, red at the horizon ring and blue from row 4 up, one state,
    // no bodies, a white texture times the vertex colour, both sides drawn, depth written.
    std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    // A 4 x 4 all-white texture makes the sky's colour come from its vertex keys alone.
    const std::vector<uint8_t> tga = EncodeTga(4, 4, white.data());
    m_folder.Write("game/Data/Textures/white.tga", std::string(tga.begin(), tga.end()));
    m_folder.Write("game/Data/Clouds/skyscape7.txt",
                   "timescale 4\nstart 0\nradius 500\nheight 1\nsegments 16\ncentre 0 0 0\n"
                   "texture Data\\Textures\\white.tga\neffect Data\\Effects\\sky.fx\nkeys 2\nstates 1\n"
                   "bodies 0\nbody1 Data\\Effects\\body1.fx\nbody2 Data\\Effects\\body2.fx\nclouds 0\n"
                   "weather none.txt\nduration 100\nalpha 255\nrotation 0\nchannel 3\nkey 255 0 0\nkey 0 0 255\n"
                   "sun 255 255 255\nambient 0 0 0\nspare2 0 0 0\nspare1 0 0 0\nfog 0 0 0\nfog 0\nfog 0\nfog 0\n"
                   "brighten 0\n");
    // Looking ahead puts the horizon ring just above the screen's middle row, at 116 against 124.
    const Picture ahead = Run(320, 240, {"--sky", "7", "--look", "ahead"});
    ASSERT_EQ(320, ahead.width);
    EXPECT_TRUE(Near(0xBC0043, ahead.At(160, 116), 8)) << "row 0: key 0 plus one band step";
    const uint32_t below = ahead.At(160, 124);
    // Only red and blue are bounded here, since the two keys are pure red and pure blue.
    EXPECT_LE(below >> 16, 20u) << "nothing drawn below the horizon";
    EXPECT_LE(below & 0xFF, 20u);

    const Picture up = Run(320, 240, {"--sky", "7", "--look", "up"});
    ASSERT_EQ(320, up.width);
    EXPECT_TRUE(Near(0x0000FF, up.At(160, 120), 2)) << "rows 3 and 4 are key 1, clamped";

    // The depth probe must pass on the left half, where the test expects green. That can only
    // happen if the sky left the depth buffer at 1.
    const Picture probed = Run(320, 240, {"--sky", "7", "--look", "ahead", "--depth-probe", "0.999"});
    ASSERT_EQ(320, probed.width);
    EXPECT_TRUE(Near(0x00FF00, probed.At(80, 60), 2)) << "the sky left the depth at 1";
    EXPECT_TRUE(Near(0xBC0043, probed.At(240, 116), 8)) << "the right half keeps the sky";
}

} // namespace

namespace {

// The sample menu texture's looks (tools/samplebuilder/SampleInterface.h).
constexpr uint32_t kPanel = 0x203060, kNormal = 0x3060C0, kOver = 0xC0A030, kPressed = 0xC03030, kCursor = 0x30C030,
                   kMarker = 0xE0E0E0;

} // namespace

// Four runs with the mouse away, over the button, pressed, and released again. Each run checks the
// same pixel of one button.
TEST_F(GlRenderDemo, MenuButtonsShowTheirLooks)
{
    const Picture away = Run(800, 600, {"--menu", "demo", "--at", "700,500"});
    ASSERT_EQ(800, away.width);
    EXPECT_TRUE(Near(kNormal, away.At(450, 310), 2)) << "the button away from the mouse";
    EXPECT_TRUE(Near(kPanel, away.At(50, 550), 2)) << "the stretched panel";
    const Picture over = Run(800, 600, {"--menu", "demo", "--at", "400,325"});
    EXPECT_TRUE(Near(kOver, over.At(450, 310), 2));
    // "--down 0" presses button 0 while the mouse stays over the button. The released run adds
    // "--up 0" and expects the hover look back.
    const Picture pressed = Run(800, 600, {"--menu", "demo", "--at", "400,325", "--down", "0"});
    EXPECT_TRUE(Near(kPressed, pressed.At(450, 310), 2));
    const Picture released = Run(800, 600, {"--menu", "demo", "--at", "400,325", "--down", "0", "--up", "0"});
    EXPECT_TRUE(Near(kOver, released.At(450, 310), 2));
}

TEST_F(GlRenderDemo, MenuCursorMarkerAndEditBoxSitOnTheirPixels)
{
    // The mouse at (300, 200) places the cursor's top-left corner there. The pixel one step
    // diagonally inward shows the cursor, and the pixel two steps outward shows the panel.
    const Picture menu = Run(800, 600, {"--menu", "demo", "--at", "300,200"});
    ASSERT_EQ(800, menu.width);
    EXPECT_TRUE(Near(kCursor, menu.At(301, 201), 2)) << "the cursor's top left on the mouse";
    EXPECT_TRUE(Near(kPanel, menu.At(298, 198), 2));

    // These are the marker's four corner pixels. Together with the ring of neighbours below, they
    // pin the marker to x 100 to 163 and y 80 to 111, a 64 x 32 block.
    const std::pair<int, int> marker[] = {{100, 80}, {163, 80}, {100, 111}, {163, 111}};
    for (auto [x, y] : marker)
        EXPECT_TRUE(Near(kMarker, menu.At(x, y), 2)) << x << "," << y;
    const std::pair<int, int> around[] = {{99, 80}, {164, 80}, {100, 79}, {100, 112}};
    for (auto [x, y] : around)
        EXPECT_TRUE(Near(kPanel, menu.At(x, y), 2)) << x << "," << y;

    // "PLAYER" in the small font from (600.5, 100.5): its glyphs lie in the 16-pixel line box right of x.
    int lit = 0, leftOfX = 0;
    // The scan window is wider than the line box on every side, so glyph pixels that stray outside
    // it are caught.
    for (int y = 95; y < 122; ++y)
        for (int x = 560; x < 720; ++x) {
            // Anything more than 8 away from the panel colour in any channel counts as a glyph
            // pixel.
            const bool glyph = !Near(kPanel, menu.At(x, y), 8);
            if (glyph && x < 600)
                ++leftOfX;
            // The line box covers rows 100 to 116, 17 rows from the text's y of 100.5.
            if (glyph && x >= 600 && y >= 100 && y < 117)
                ++lit;
            if (glyph && (y < 100 || y >= 117))
                ADD_FAILURE() << "a glyph pixel outside the line box at " << x << "," << y;
        }
    // The lower bound of 40 only shows that text was drawn. It does not depend on the exact shapes
    // of the glyphs.
    EXPECT_GT(lit, 40);
    EXPECT_EQ(leftOfX, 0);
}

TEST_F(GlRenderDemo, AMenuShowsTheGameTextsItsTextItemsName)
{
    // The main menu's title and button labels are keys of Data/strings.txt ("menu_title", "menu_records", ...).
    const Picture menu = Run(1024, 768, {"--menu", "menu", "--at", "900,700"});
    ASSERT_EQ(1024, menu.width);
    // Counts pixels in [x0, x1) x [y0, y1) that differ from the given ground colour by more than 8
    // in some channel.
    auto glyphs = [&](int x0, int y0, int x1, int y1, uint32_t ground) {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                lit += Near(ground, menu.At(x, y), 8) ? 0 : 1;
        return lit;
    };
    EXPECT_GT(glyphs(350, 130, 680, 200, kPanel), 100) << "the title";
    EXPECT_GT(glyphs(400, 400, 620, 440, kNormal), 40) << "the label of the records button";
    // The gap between the buttons must be pure panel, so neither label spills out of its button.
    EXPECT_EQ(glyphs(400, 450, 620, 480, kPanel), 0) << "nothing between the buttons";
}

TEST_F(GlRenderDemo, TheFlareCentresItsMiddleSpriteOnTheScreen)
{
    // Each flare run uses a 1024 x 768 screen, so its centre is (512, 384).
    const Picture flare = Run(1024, 768, {"--flare", "100,100"});
    ASSERT_EQ(1024, flare.width);
    EXPECT_TRUE(Near(0x80FFFF, flare.At(512, 384), 3)) << "the axis-50 sprite on the centre";
    // This point is about 28 pixels from the centre and must still be lit. The point below it, at
    // (457, 329), is about 78 pixels away and must be black.
    EXPECT_TRUE(Near(0x80FFFF, flare.At(512 - 20, 384 + 20), 3));
    EXPECT_TRUE(Near(0x000000, flare.At(512 - 55, 384 - 55), 3)) << "beyond the disc";
    const Picture hidden = Run(1024, 768, {"--flare", "100,100", "--in-view", "0"});
    // "--in-view 0" is the only change from the first run.
    EXPECT_TRUE(Near(0x000000, hidden.At(512, 384), 3)) << "out of view the sprites fade out";
}
