/*
 * Exercises a registry that binds setting names to the Config globals, parses "name = value" lines
 * one at a time or from a file, and writes every setting back out. The fixture points the path
 * resolver at a temporary folder and sets each binding to its default from kDefaults, saving the
 * prior text so TearDown can restore it. Expected files are built from DefaultFile with single
 * substitutions and compared byte for byte: known settings in kDefaults order with CRLF endings,
 * then unknown keys. Refusals are checked through LogCapture, either by the key or by the whole
 * message.
 */
#include "Core/ConfigRegistry.h"

#include "Base/Log.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <locale>
#include <string>
#include <vector>

namespace {

// One known setting: its key, matched case-sensitively by Find, and its default text.
struct Setting {
    const char* name;
    const char* value; ///< the default as the written file shows it
};

// Every setting in the order the file lists them, with its default.
const Setting kDefaults[] = {
    {"screenWidth", "640"}, {"screenHeight", "480"}, {"screenBPP", "16"}, {"fullScreen", "0"},
    {"weight_div", "0"}, {"static", "0"}, {"rolling", "0"}, {"texlod", "-1"},
    {"quadlevels", "0"}, {"bboxes", "0"}, {"channels", "2"}, {"frequency", "22050"},
    {"bitrate", "8"}, {"soundVolume", "0.5"}, {"musicVolume", "0.5"}, {"mouse", "0"},
    {"plane", "0.5"}, {"cam_speed", "0"}, {"distance", "200"}, {"startmenu", "1"},
    {"friction", "0.2"}, {"restitution", "0"}, {"shadows", "1"}, {"bloom", "1"},
    {"lensflare", "1"}, {"dust", "1"}, {"wheel", "1"}, {"psystems", "25"},
    {"weather", "1"}, {"blur", "1"}, {"contrast", "1"}, {"aniso", "0"},
};

// Builds the exact text WriteFile should give with every setting at its default, one "name =
// value" line per setting ending in CRLF, in kDefaults order, so it starts "screenWidth =
// 640\r\n"; tests alter it with find and replace.
std::string DefaultFile()
{
    std::string file;
    for (const Setting& setting : kDefaults)
        file += std::string(setting.name) + " = " + setting.value + "\r\n";
    return file;
}

/// Decimal comma and dot grouping, as several European locales have; built here since none may be installed.
struct CommaDecimal : std::numpunct<char> {
    // A comma as the decimal point would make a formatter that follows the global locale write 0.5
    // as "0,5".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three joined by '.', so 44100 would come out "44.100" from a formatter that
    // groups; the write test expects "44100".
    std::string do_grouping() const override { return "\3"; }
};

/// Makes a comma-decimal locale the global C++ locale while it lives.
class CommaLocale {
public:
    // std::locale::global returns the locale it replaces, kept for the destructor; the new locale
    // owns the CommaDecimal facet, created with a reference count of zero.
    CommaLocale() : m_old(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) {}
    ~CommaLocale() { std::locale::global(m_old); }

private:
    std::locale m_old;
};

/// A registry over a game folder of its own, with every setting at its default; the settings are restored after.
class ConfigRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_oldRoot = GetPathResolver().Root();
        // Every read and write of "config.cfg" now lands in this test's temporary folder.
        GetPathResolver().SetRoot(m_dir.Path());
        // Saves each binding's current text before forcing its default; an ASSERT failure ends
        // SetUp early, leaving m_saved shorter than kDefaults.
        for (const Setting& setting : kDefaults) {
            CPDator* binding = m_registry.Find(setting.name);
            ASSERT_NE(binding, nullptr) << setting.name;
            m_saved.push_back(binding->ToString());
            ASSERT_TRUE(binding->Set(setting.value));
        }
    }
    void TearDown() override
    {
        // m_saved[i] belongs to kDefaults[i] because SetUp pushed them in that order; bounding by
        // m_saved.size() restores only what SetUp reached.
        for (size_t i = 0; i < m_saved.size(); ++i)
            m_registry.Find(kDefaults[i].name)->Set(m_saved[i]);
        GetPathResolver().SetRoot(m_oldRoot);
    }

    // The name must be known, since Find's result is dereferenced without a check.
    std::string Value(const char* name) { return m_registry.Find(name)->ToString(); }

    TempDir m_dir;
    ConfigRegistry m_registry;
    std::vector<std::string> m_saved;
    std::filesystem::path m_oldRoot;
};

} // namespace

// A plain TEST with no fixture, so no other registry exists: GetConfigRegistry is null before and
// after the scope and points at the registry while it lives.
TEST(ConfigRegistryLifetime, GlobalNamesTheLivingRegistry)
{
    EXPECT_EQ(GetConfigRegistry(), nullptr);
    {
        ConfigRegistry registry;
        EXPECT_EQ(GetConfigRegistry(), &registry);
        registry.ReleaseBindings();
        EXPECT_NE(registry.Find("distance"), nullptr); // the entries outlive the holders
    }
    EXPECT_EQ(GetConfigRegistry(), nullptr);
}

// Bindings work both ways: ExecuteLine writes the global, and ToString reads it each time, so a
// direct assignment shows at once. Floats come out at six significant digits with trailing zeros
// dropped: 100 as "100", 0.2f as "0.2", one third as "0.333333".
TEST_F(ConfigRegistryTest, BindingsReachTheGlobals)
{
    m_registry.ExecuteLine("static = 1");
    EXPECT_EQ(Config::staticGeometry, 1);
    m_registry.ExecuteLine("friction = 0.75");
    EXPECT_EQ(Config::friction, 0.75f);
    Config::distance = 350;
    EXPECT_EQ(Value("distance"), "350");
    Config::soundVolume = 100.0f;
    EXPECT_EQ(Value("soundVolume"), "100");
    Config::soundVolume = 0.2f;
    EXPECT_EQ(Value("soundVolume"), "0.2");
    Config::soundVolume = 1.0f / 3.0f;
    EXPECT_EQ(Value("soundVolume"), "0.333333");
}

TEST_F(ConfigRegistryTest, LinesOfTheFile)
{
    // Blanks, tabs and a trailing CR around name and value are trimmed. "+name" alone sets 1,
    // "-name" or a bare name sets 0, but an "= value" wins over the sign. A numeric prefix is
    // taken silently ("12abc" gives 12, "0x10" 0, "0,25" 0), while a value with no number, a
    // doubled sign, an infinity, a NaN or one past the type's range is refused, keeping start, and
    // logged.
    const struct { const char* line; const char* name; const char* start; const char* expected; bool logged; } cases[] = {
        {" soundVolume = 0.25 ", "soundVolume", "0.5", "0.25", false},
        {"soundVolume=0.25", "soundVolume", "0.5", "0.25", false},
        {"\tsoundVolume\t=\t0.25\r", "soundVolume", "0.5", "0.25", false},
        {"+bloom", "bloom", "0", "1", false},
        {"-bloom", "bloom", "1", "0", false},
        {"bloom", "bloom", "1", "0", false},
        {"+bloom = 7", "bloom", "1", "7", false},
        {"-bloom = 7", "bloom", "1", "7", false}, // the sign only picks the default value
        {"ScreenWidth = 800", "screenWidth", "640", "640", false},
        {"screenWidth = abc", "screenWidth", "640", "640", true},
        {"screenWidth = 12abc", "screenWidth", "640", "12", false},
        {"screenWidth =", "screenWidth", "640", "640", true},
        {"screenWidth = +800", "screenWidth", "640", "800", false},
        {"screenWidth = -5", "screenWidth", "640", "-5", false},
        {"screenWidth = +-5", "screenWidth", "640", "640", true},
        {"screenWidth = 1.9", "screenWidth", "640", "1", true},
        {"screenWidth = 640.0", "screenWidth", "1", "640", true},
        {"screenWidth = 1e3", "screenWidth", "640", "1", true},
        {"screenWidth = 1e300", "screenWidth", "640", "640", true},
        {"screenWidth = -5e9", "screenWidth", "640", "640", true},
        {"screenWidth = 1e99999", "screenWidth", "640", "640", true},
        {"screenWidth = 2147483647.5", "screenWidth", "640", "2147483647", true},
        {"screenWidth = 1e-99999", "screenWidth", "640", "1", true},
        {"screenWidth = 0x10", "screenWidth", "640", "0", false},
        {"screenWidth = 2147483647", "screenWidth", "640", "2147483647", false},
        {"screenWidth = -2147483648", "screenWidth", "640", "-2147483648", false},
        {"screenWidth = 2147483648", "screenWidth", "640", "640", true},
        {"screenWidth = 99999999999999999999999", "screenWidth", "640", "640", true},
        {"soundVolume = 1 = 2", "soundVolume", "0.5", "1", false},
        {"mouse = -0.75", "mouse", "0.5", "-0.75", false},
        {"mouse = +.5e1", "mouse", "0", "5", false},
        {"mouse = 2.5e-1", "mouse", "0.5", "0.25", false},
        {"mouse = 3.", "mouse", "0.5", "3", false},
        {"mouse = 1e", "mouse", "0.5", "1", false},
        {"mouse = 0,25", "mouse", "0.5", "0", false}, // the "C" locale's point only
        {"mouse = inf", "mouse", "0.5", "0.5", true},
        {"mouse = -infinity", "mouse", "0.5", "0.5", true},
        {"mouse = nan", "mouse", "0.5", "0.5", true},
        {"mouse = 1e39", "mouse", "0.5", "0.5", true},
        {"mouse = .", "mouse", "0.5", "0.5", true},
        {"mouse = 0x1p3", "mouse", "0.5", "0", false},
    };
    // An integer given with a fraction or exponent keeps its integer prefix and is logged: "1.9"
    // gives 1, "1e3" gives 1, "2147483647.5" gives 2147483647; yet "1e300" is refused outright, so
    // the range is judged on the whole number. Setting start first keeps rows independent.
    for (const auto& c : cases) {
        ASSERT_TRUE(m_registry.Find(c.name)->Set(c.start));
        LogCapture log;
        m_registry.ExecuteLine(c.line);
        EXPECT_EQ(Value(c.name), c.expected) << c.line;
        EXPECT_EQ(log.Contains(c.name), c.logged) << c.line << " logged: " << log.Text();
    }
}

// Refusals read from a file carry the file name and line number, quote the value as written and
// name the setting's kind; ReadFile still succeeds and the valid distance line is taken.
TEST_F(ConfigRegistryTest, NumbersOutOfASettingsRangeAreRefusedNamingTheKey)
{
    m_dir.Write("config.cfg", "screenWidth = 1e300\r\nfrequency = 1e300\r\nscreenHeight = 99999999999\r\n"
                              "soundVolume = 1e300\r\nmusicVolume = -1e39\r\ndistance = 300\r\n");
    LogCapture log;
    ASSERT_TRUE(m_registry.ReadFile("config.cfg"));
    const char* refusals[] = {
        "config.cfg line 1: the value \"1e300\" of screenWidth is out of the range of an integer setting",
        "config.cfg line 2: the value \"1e300\" of frequency is out of the range of an integer setting",
        "config.cfg line 3: the value \"99999999999\" of screenHeight is out of the range of an integer setting",
        "config.cfg line 4: the value \"1e300\" of soundVolume is out of the range of a float setting",
        "config.cfg line 5: the value \"-1e39\" of musicVolume is out of the range of a float setting",
    };
    for (const char* refusal : refusals)
        EXPECT_TRUE(log.Contains(refusal)) << refusal << "\n" << log.Text();
    EXPECT_TRUE(log.Contains("it keeps 640")) << log.Text();

    // The old values stand and are what the file gets back.
    EXPECT_EQ(Config::distance, 300);
    // Refused values never reach the written file: it equals the defaults except for the taken
    // distance.
    ASSERT_EQ(m_registry.WriteFile("config.cfg"), S_OK);
    std::string expected = DefaultFile();
    // 14 is the length of "distance = 200".
    expected.replace(expected.find("distance = 200"), 14, "distance = 300");
    EXPECT_EQ(m_dir.Read("config.cfg"), expected);
}

// A float setting refuses only a value that is a fault: a volume outside 0 to 1, a negative mouse speed, friction or
// restitution, a restitution above 1. The old value stays, with a line naming the key, and the file gets it back.
// Any other number is taken: the anisotropic filtering above 1 is the device's best, a brightness is any number.
TEST_F(ConfigRegistryTest, FloatsAreRefusedOnlyWhereTheValueIsAFault)
{
    // The limits shown: volumes and restitution within 0 to 1, mouse at least -1, friction at
    // least 0; plane and aniso take any number. All rows go into one file, so row i is line i + 1.
    const struct {
        const char* line;
        const char* name;
        const char* expected;
        const char* refusal; ///< "" when the value is taken
    } cases[] = {
        {"soundVolume = -1", "soundVolume", "0.5", "soundVolume is outside the setting's range, 0 to 1; it keeps 0.5"},
        {"musicVolume = 3.4e38", "musicVolume", "0.5", "musicVolume is outside the setting's range, 0 to 1"},
        {"musicVolume = 1.0001", "musicVolume", "0.5", "musicVolume is outside the setting's range, 0 to 1"},
        {"mouse = -1.5", "mouse", "0", "mouse is below the setting's least value, -1; it keeps 0"},
        {"friction = -0.1", "friction", "0.2", "friction is below the setting's least value, 0"},
        {"restitution = -0.5", "restitution", "0", "restitution is outside the setting's range, 0 to 1"},
        {"restitution = 2", "restitution", "0", "restitution is outside the setting's range, 0 to 1"},
        {"soundVolume = 0", "soundVolume", "0", ""},
        {"musicVolume = 1", "musicVolume", "1", ""},
        {"mouse = -1", "mouse", "-1", ""}, // the cursor stands still
        {"mouse = 3.4e38", "mouse", "3.4e+38", ""},
        {"plane = 1.5", "plane", "1.5", ""},
        {"plane = -2", "plane", "-2", ""},
        {"friction = 20", "friction", "20", ""},
        {"restitution = 1", "restitution", "1", ""},
        {"aniso = 2", "aniso", "2", ""},
        {"aniso = -0.5", "aniso", "-0.5", ""}, // linear filtering
    };
    std::string file;
    for (const auto& c : cases)
        file += std::string(c.line) + "\r\n";
    m_dir.Write("config.cfg", file);
    LogCapture log;
    ASSERT_TRUE(m_registry.ReadFile("config.cfg"));
    std::string expected = DefaultFile();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // This prefix appears only in a refusal, so its presence for line i + 1 must match whether
        // the row expects one.
        const std::string refusal = "config.cfg line " + std::to_string(i + 1) + ": the value";
        EXPECT_EQ(log.Contains(refusal), *c.refusal != '\0') << c.line << "\n" << log.Text();
        EXPECT_TRUE(log.Contains(c.refusal)) << c.line << "\n" << log.Text();
        const std::string from = std::string(c.name) + " = ";
        // Searching after a newline matches the key only at the start of a line; + 1 steps past
        // that newline to the key itself.
        const size_t at = expected.find("\n" + from) + 1;
        // Replaces the rest of the line up to its CR; rows naming the same key apply in order, so
        // each key ends at its last row, e.g. musicVolume at 1 after two refusals, written as the
        // registry formats it, such as "3.4e+38".
        expected.replace(at, expected.find('\r', at) - at, from + c.expected);
    }
    ASSERT_EQ(m_registry.WriteFile("config.cfg"), S_OK);
    EXPECT_EQ(m_dir.Read("config.cfg"), expected);

    // A sum or difference past the range is refused as well.
    CPDator* volume = m_registry.Find("soundVolume");
    // 0.75 + 0.5 = 1.25 and 0.75 - 1 = -0.25 fall outside 0 to 1 and are refused; 0.75 - 0.25 =
    // 0.5 is taken.
    ASSERT_TRUE(volume->Set("0.75"));
    EXPECT_FALSE(volume->Add("0.5"));
    EXPECT_FALSE(volume->Sub("1"));
    EXPECT_TRUE(volume->Sub("0.25"));
    EXPECT_EQ(Config::soundVolume, 0.5f);
}

// Keys no binding knows, a miscased one included, are logged, stored, and written after all known
// settings in the order first seen; "+extra" is kept as "extra = 1".
TEST_F(ConfigRegistryTest, UnknownKeysAreKeptAndWrittenBackAfterTheSettings)
{
    LogCapture log;
    m_registry.ExecuteLine("ScreenWidth = 800");
    m_registry.ExecuteLine("+extra");
    m_registry.ExecuteLine("later = first");
    m_registry.ExecuteLine("later = second value"); // one entry, the last value
    EXPECT_TRUE(log.Contains("ScreenWidth"));
    EXPECT_EQ(Config::screenWidth, 640);

    ASSERT_EQ(m_registry.WriteFile("config.cfg"), S_OK);
    EXPECT_EQ(m_dir.Read("config.cfg"), DefaultFile() + "ScreenWidth = 800\r\nextra = 1\r\nlater = second value\r\n");
}

// Lines without a usable name change nothing and add no unknown key: blank ones, a bare "=" or
// sign, a name led by a blank and a sign, or one holding a zero byte; the view lengths keep that
// zero byte inside the text.
TEST_F(ConfigRegistryTest, LinesThatNameNothingAreIgnored)
{
    const std::string_view lines[] = {"", "   \t", "= 5", "+", "- = 3", " = ", " +odd = 1",
                                      std::string_view("bad\0key = 1", 11)};
    LogCapture log;
    for (std::string_view line : lines)
        m_registry.ExecuteLine(line);
    // The adjacent literals keep "\0" from joining the following 00 into one octal escape; the 18
    // bytes hold "8", a zero byte, then "00", and the whole line is refused.
    m_registry.ExecuteLine(std::string_view("screenWidth = 8\0" "00", 18)); // a damaged line, not 8
    // A trailing zero byte also rejects the line, so "kept" never reaches the written file.
    m_registry.ExecuteLine(std::string_view("kept = 1\0", 9));
    EXPECT_EQ(Config::screenWidth, 640);
    EXPECT_TRUE(log.Contains("zero byte"));
    EXPECT_TRUE(log.Contains("without a name"));

    ASSERT_EQ(m_registry.WriteFile("config.cfg"), S_OK);
    EXPECT_EQ(m_dir.Read("config.cfg"), DefaultFile());
}

// One file mixes three leading marker bytes, CRLF, CR-only and LF-only endings, blank lines, a
// value behind 5000 blanks, a line holding a zero byte and a last line with no ending.
TEST_F(ConfigRegistryTest, ReadsTheFileWhateverItsLineEndings)
{
    const std::string longValue = "screenHeight = " + std::string(5000, ' ') + "600";
    m_dir.Write("config.cfg", "\xEF\xBB\xBFscreenWidth = 1024\r\n"
                              "screenBPP = 32\r"
                              "bloom = 0\n"
                              "\r\n\r\n" +
                                  longValue + "\r\n" +
                                  std::string("soundVolume = 0.25\0\r\n", 21) +
                                  "musicVolume = 0.75");
    EXPECT_TRUE(m_registry.ReadFile("config.cfg"));
    EXPECT_EQ(Config::screenWidth, 1024);
    EXPECT_EQ(Config::screenBPP, 32);
    EXPECT_EQ(Config::bloom, 0);
    EXPECT_EQ(Config::screenHeight, 600);
    EXPECT_EQ(Config::soundVolume, 0.5f); // the line with a zero byte is not used
    EXPECT_EQ(Config::musicVolume, 0.75f);
    EXPECT_EQ(Config::distance, 200); // not in the file
}

// Both a missing file and a folder under the file's name make ReadFile return false and leave
// every default.
TEST_F(ConfigRegistryTest, WithoutAFileTheDefaultsStand)
{
    EXPECT_FALSE(m_registry.ReadFile("config.cfg"));
    std::filesystem::create_directory(m_dir.Path() / "config.cfg");
    EXPECT_FALSE(m_registry.ReadFile("config.cfg"));
    for (const Setting& setting : kDefaults)
        EXPECT_EQ(Value(setting.name), setting.value) << setting.name;
}

// With a comma-decimal global locale, "0.25" still reads as a quarter and the file is written with
// points and no grouping, so reading and writing do not follow the global locale.
TEST_F(ConfigRegistryTest, WritesEverySettingInTheCLocale)
{
    CommaLocale comma;
    m_dir.Write("config.cfg", "soundVolume = 0.25\r\n");
    ASSERT_TRUE(m_registry.ReadFile("config.cfg"));
    EXPECT_EQ(Config::soundVolume, 0.25f);
    // Back at its default, so only the frequency line differs from DefaultFile.
    Config::soundVolume = 0.5f;
    Config::frequency = 44100;

    ASSERT_EQ(m_registry.WriteFile("config.cfg"), S_OK);
    std::string expected = DefaultFile();
    expected.replace(expected.find("22050"), 5, "44100");
    EXPECT_EQ(m_dir.Read("config.cfg"), expected);
}

// After ReleaseBindings, WriteFile still writes the globals' current values; the CRLF on both
// sides matches the whole bloom line.
TEST_F(ConfigRegistryTest, WriteAfterTheHoldersAreReleased)
{
    Config::bloom = 0;
    m_registry.ReleaseBindings();
    ASSERT_EQ(m_registry.WriteFile("config.cfg"), S_OK);
    EXPECT_NE(m_dir.Read("config.cfg").find("\r\nbloom = 0\r\n"), std::string::npos);
}

TEST_F(ConfigRegistryTest, AFailedWriteKeepsTheOldFile)
{
    m_dir.Write("config.cfg", "screenWidth = 800\r\n");
    {
        LogCapture log;
        // Cleared right after the call, so the later writes in this test proceed normally.
        SetAtomicWriteFailure(AtomicWriteFailure::Write);
        const HRESULT result = m_registry.WriteFile("config.cfg");
        SetAtomicWriteFailure(AtomicWriteFailure::None);
        EXPECT_EQ(result, E_FAIL);
        EXPECT_TRUE(log.Contains("config.cfg"));
    }
    EXPECT_EQ(m_dir.Read("config.cfg"), "screenWidth = 800\r\n");
    // Only config.cfg remains, so the failed write left no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()), {}), 1); // no temporary left

    // A regular file in place of the folder makes the write fail, and the log names the path.
    m_dir.Write("blocker", "a file where a folder should be");
    LogCapture log;
    EXPECT_EQ(m_registry.WriteFile("blocker/config.cfg"), E_FAIL);
    EXPECT_TRUE(log.Contains("blocker"));
}

// Equals compares text exactly ("640" matches, " 640" and "640.0" do not), while Add and Sub
// accept a leading blank: 640 + 10 - 20 = 630. Text that is no number leaves the value. Floats:
// 0.5 + 0.25 - 0.5 = 0.25.
TEST_F(ConfigRegistryTest, BindingOperations)
{
    CPDator* width = m_registry.Find("screenWidth");
    CPDator* volume = m_registry.Find("soundVolume");
    EXPECT_EQ(m_registry.Find("screenwidth"), nullptr);
    EXPECT_EQ(width->TypeName(), "CPDator");
    EXPECT_FALSE(width->IsList());
    EXPECT_TRUE(width->Equals("640"));
    EXPECT_FALSE(width->Equals(" 640"));
    EXPECT_TRUE(width->NotEquals("640.0"));
    EXPECT_TRUE(width->Add("10"));
    EXPECT_TRUE(width->Sub(" 20"));
    EXPECT_EQ(Config::screenWidth, 630);
    EXPECT_FALSE(width->Add("x"));
    EXPECT_EQ(Config::screenWidth, 630);
    EXPECT_TRUE(width->Set("2147483647"));
    EXPECT_TRUE(width->Add("1")); // stays at the largest value instead of overflowing
    EXPECT_EQ(Config::screenWidth, 2147483647);
    EXPECT_TRUE(volume->Add("0.25"));
    EXPECT_TRUE(volume->Sub("0.5"));
    EXPECT_EQ(Config::soundVolume, 0.25f);
    EXPECT_TRUE(volume->Equals("0.25"));
}
