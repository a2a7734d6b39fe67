// A named pipe where the game folder should hold a file, for every loader of the engine's data: each load ends at
// once and reports the file missing. A pipe opened or read the ordinary way waits for a writer that never comes;
// each load runs guarded, so that such a wait fails its case instead of stalling the run.

#include "Base/Log.h"
#include "Interface/FontManager.h"
#include "Level/LevelFile.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Video/AudioLoopback.h"
#include "Platform/Video/VideoDecoder.h"
#include "Render/NullDeviceFixture.h"
#include "Render/Texture.h"
#include "Scene/DescriptionManager.h"
#include "Sound/DeviceSoundSystem.h"
#include "Sound/MusicTask.h"
#include "TestSupport/PipeGuard.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

struct PipeCase {
    const char* kind;
    const char* pipe;    ///< where the pipe lies in the game folder
    const char* missing; ///< what the load's report says of it
    std::function<void()> load;
};

class SpecialFiles : public NullDeviceFixture {
protected:
    void SetUp() override
    {
        NullDeviceFixture::SetUp();
        ASSERT_TRUE(m_loopback.IsOpen());
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
    }
    void TearDown() override
    {
        GetPathResolver().SetRoot(m_oldRoot);
        NullDeviceFixture::TearDown();
    }

    TempDir m_folder;
    AudioLoopback m_loopback;
    std::filesystem::path m_oldRoot;
};

TEST_F(SpecialFiles, APipeInPlaceOfAnyKindOfDataFileIsReportedMissingWithoutWaiting)
{
    m_folder.Write("Data/Fonts/fonts.dat", "x\t2\t3\n");
    const PipeCase cases[] = {
        {"sound", "Data/Sounds/x.wav", "FileNotFound",
         [] {
             DeviceSoundSystem sounds;
             sounds.Init(nullptr);
             EXPECT_FALSE(sounds.LoadSound("x.wav", false, false));
         }},
        {"music", "Data/Music/x.ogg", "FileNotFound",
         [] { EXPECT_FALSE(MusicTask(MusicStream::Feeding::Manual).Play("x.ogg", true)); }},
        {"music played once", "Data/Music/y.ogg", "FileNotFound",
         [] { EXPECT_FALSE(MusicTask(MusicStream::Feeding::Manual).Play("y.ogg", false)); }},
        {"texture", "Data/Textures/x.tga", "Texture \"x.tga\" not found",
         [] { TextureManager().GetTexture("x.tga"); }},
        {"model", "Data/Meshes/x.rdf", "Description x.rdf cannot be read",
         [] { EXPECT_FALSE(DescriptionManager().Load("x.rdf", 0)); }},
        {"level", "Data/Levels/x.lvl", "DataFile: cannot find data\\levels\\x.lvl",
         [] {
             LevelFileData level;
             EXPECT_FALSE(ReadLevelFile("x", level));
         }},
        {"font", "Data/Fonts/x.fnt", "Fonts: Data\\Fonts\\x.fnt cannot be read",
         [] {
             FontManager fonts;
             fonts.LoadFonts();
             EXPECT_EQ(fonts.FindFont("x"), nullptr);
         }},
        {"video", "Data/Video/x.avi", "Video Data\\Video\\x.avi: no such file",
         [] { EXPECT_FALSE(VideoDecoder().Open("Data\\Video\\x.avi", 1024, true)); }},
    };
    for (const PipeCase& c : cases) {
        const auto pipe = m_folder.Path() / c.pipe;
        std::filesystem::create_directories(pipe.parent_path());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << c.kind;
        GetPathResolver().ClearCache();
        LogCapture log;
        EXPECT_TRUE(EndsWithoutWaitingOnPipe(c.load, pipe)) << c.kind << ": the load waited on the pipe";
        EXPECT_TRUE(log.Contains(c.missing)) << c.kind << " logged:\n" << log.Text();
    }
}

} // namespace
