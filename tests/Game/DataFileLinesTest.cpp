// Every text data file's reader names the file and the 1-based line of a line it cannot take, counting the comment
// and blank lines before it, so that an author can go straight to it.

#include "Core/GameData.h"
#include "Game/CatalogueFile.h"
#include "Game/GameDataFiles.h"
#include "Input/ActionTable.h"
#include "Interface/FontManager.h"
#include "Interface/Screen.h"
#include "Scene/ParticlesManager.h"
#include "Vehicles/ShotFile.h"
#include "Vehicles/ShotPool.h"

#include "GameTestSupport.h"

#include <algorithm>
#include <functional>

namespace {

// Two lines of comment and a blank line, so that a line's number is never its entry's index.
const std::string kPreamble = "// written by hand\n/* and checked\n*/\n\n";
constexpr int kFirstLine = 5;

std::string FontFile()
{
    std::string text = "width\t256\nheight\t160\nx\t16\ny\t16\n";
    for (int k = 0; k < 10; ++k)
        text += "x\t5\n";
    return text;
}

} // namespace

class DataFileLines : public GameTest {
public:
    using GameTest::Data;
    /// Writes a file of the game folder and lets the next read see it.
    void Put(const std::string& relative, const std::string& text)
    {
        Write(relative, text);
        GetPathResolver().ClearCache();
    }
};

TEST_F(DataFileLines, EveryReaderNamesTheFileAndLineOfABadLine)
{
    struct Case {
        const char* file;          ///< game-relative, '/' separated
        std::string goodLines;     ///< after the preamble, before the bad line
        std::string badLine;
        std::function<void(DataFileLines&)> read;
        const char* message;       ///< what the report says besides the file and line
    };
    const std::string shot = "sparks, burst, world, iskra, 12, 4, 0.05, 0.4, \"none,3d\"\n";
    const Case cases[] = {
        {"Data/Fonts/fonts.dat", "", "small\t2\t2147483647",
         [](DataFileLines&) { FontManager().LoadFonts(); }, "the layer 2147483647"},
        {"Data/Fonts/small.fnt", "width\t256\nheight\t160\nx\t16\n", "y\t0",
         [](DataFileLines& t) {
             t.Put("Data/Fonts/fonts.dat", "small\n");
             FontManager().LoadFonts();
         },
         "y 0 is outside"},
        {"Data/Interface/menu1024.int", "menu\nmenu.tga,256,256\nlight,off\ntext\n", "title nosuchfont,10,10,t",
         [](DataFileLines& t) {
             t.Put("Data/Fonts/fonts.dat", "small\n");
             t.Put("Data/Fonts/small.fnt", FontFile());
             FontManager fonts;
             fonts.LoadFonts();
             InterfaceScreen().Load("menu", 0);
         },
         "names the font \"nosuchfont\""},
        {"Data/Interface/bare1024.int", "bare\n", "bare.tga",
         [](DataFileLines&) { InterfaceScreen().Load("bare", 0); }, "gives its texture no size"},
        {"Data/particles.dat", "spark spark.tga particle.fx 1 1 1 0 2\n", "big spark.tga particle.fx 5000 5000 1 0 2",
         [](DataFileLines&) { CPParticlesManager().LoadParticleTypes("Data\\particles.dat", false); },
         "type \"big\""},
        {"Data/spots.dat", "skid skid.tga spot.fx 1 1 1 0 0\n", "odd skid.tga spot.fx 0 3 1 0 0",
         [](DataFileLines&) { CPParticlesManager().LoadParticleTypes("Data\\spots.dat", true); },
         "type \"odd\""},
        {"Data/particlesystems.dat", "fire fire 0.8 0.3 0.4 1 2 30 0 0 1 0 0 1 0.2 0.2 0\n",
         "wide fire 0.8 0.3 0.4 1 2 720 0 0 1 0 0 1 0.2 0.2 0",
         [](DataFileLines&) { CPParticlesManager().LoadEmitters("Data\\particlesystems.dat"); },
         "emitter \"wide\": the cone of 720 degrees"},
        {"Data/flames.dat", "fire,smoke;0.1;6;2\n", "fire;0;3;1",
         [](DataFileLines&) { CPParticlesManager().LoadFlames("Data\\flames.dat"); },
         "flame 1 (\"fire\") has the period 0"},
        {"Data/shots.txt", shot, "trasser12, lightning, world, player, 50, 3, 0.04, razlom.dds, fx, 103, sparks",
         [](DataFileLines&) {
             CPShotPool pool;
             LoadShotFile(pool);
         },
         "(\"trasser12\"): its parameters were refused"},
        {"Data/coeff.dat", "1\n", "nan", // the game asks for DATA\\coeff.dat; names match in any case
         [](DataFileLines& t) { LoadCoefficients(t.Data()); }, "the damage factor \"nan\""},
        {"Actions.cfg", "fire;Fire;Space;false\n", "@@garbage@@",
         [](DataFileLines&) {
             ActionTable table;
             ReadActionFile("Actions.cfg", table);
         },
         "has 1 of the four fields"},
        {"Data/catalogue.txt", "weapons\n", "broken,1,2",
         [](DataFileLines& t) { LoadCatalogue(t.Data()); }, "is skipped: wrong number of fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Put(c.file, kPreamble + c.goodLines + c.badLine + "\nlast line\n");
        const int bad = kFirstLine + static_cast<int>(std::count(c.goodLines.begin(), c.goodLines.end(), '\n'));
        std::string name = c.file;
        name = name.substr(name.rfind('/') + 1);
        LogCapture log;
        c.read(*this);
        EXPECT_TRUE(log.Contains(name + " line " + std::to_string(bad))) << log.Text();
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
}
