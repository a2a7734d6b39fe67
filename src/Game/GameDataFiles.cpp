/*
 * Reads the game data's text tables from disk into CPGameData, and writes and reads back the
 * best-time table. Every text file goes through ReadLines, which loads it under a size limit and
 * splits it into lines. Lines are then cut into fields by Fields, and FieldAt reads an absent
 * field as empty, which the number parsers turn into 0. LoadMissionInfo needs a loaded level,
 * because enemy sources are placed through its source-point lookup. ScoreBytes serializes the
 * records, SaveScores writes those bytes to Data\scores.dat, and LoadScores unscrambles that file
 * and checks every record before replacing the table.
 */
#include "Game/GameDataFiles.h"

#include "Base/Log.h"
#include "Core/BoundedReader.h"
#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Core/Scrambler.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"
#include "Platform/FileSystem/PathResolver.h"

#include <iterator>
#include <optional>

namespace {

// The file's lines as the text reader gives them; nothing when it cannot be read. `numbers` gets each line's
// 1-based number in the file.
std::optional<std::vector<std::string>> ReadLines(const std::string& path, DataFileLimit limit,
                                                   std::vector<int32_t>* numbers = nullptr)
{
    DataFile file(path, limit);
    if (Failed(file.Load()))
        return std::nullopt;
    TextReader reader(file.GetData(), file.GetLength());
    std::vector<std::string> lines;
    std::string line;
    // Both vectors grow once per line read, so numbers[i] is the file line of lines[i]; callers
    // use it only in messages.
    while (reader.ReadLine(line)) {
        lines.push_back(line);
        if (numbers)
            numbers->push_back(reader.GetLineNumber());
    }
    return lines;
}

std::vector<std::string> Fields(std::string_view line, std::string_view delimiter)
{
    StringTokenizer tokens(line, delimiter, true);
    std::vector<std::string> fields;
    std::string field;
    while (tokens.NextToken(field))
        fields.push_back(field);
    return fields;
}

std::string FieldAt(const std::vector<std::string>& fields, size_t index)
{
    // A short line therefore never fails: its missing fields read as empty, and TextToInt and
    // TextToFloat give 0 for them.
    return index < fields.size() ? fields[index] : std::string();
}

CheckpointRecord ParseCheckpoint(const std::string& line)
{
    // Space-separated fields in order: value, three ints, enemy choice list, bonus chance, bonus
    // choice list, e.g. "2.5 1 0 3 a,30;b,70 50 c,100".
    const std::vector<std::string> fields = Fields(line, " ");
    CheckpointRecord record;
    record.value = TextToFloat(FieldAt(fields, 0));
    record.param1 = TextToInt(FieldAt(fields, 1));
    record.param2 = TextToInt(FieldAt(fields, 2));
    record.param3 = TextToInt(FieldAt(fields, 3));
    record.enemyChoices = ParseChoiceList(FieldAt(fields, 4));
    record.bonusChance = TextToInt(FieldAt(fields, 5));
    record.bonusChoices = ParseChoiceList(FieldAt(fields, 6));
    return record;
}

// LoadScores expects exactly this many records, the 42 named in its log message.
constexpr int32_t kScoreRecords = kRecordLevels * kRecordsPerLevel;
// No difficulty multiplies damage, bonus chances or time by more than this.
constexpr float kMaxFactor = 100.0f;

} // namespace

std::vector<WeightedChoice> ParseChoiceList(std::string_view text)
{
    std::vector<WeightedChoice> choices;
    int32_t from = 0;
    for (const std::string& entry : Fields(text, ";")) {
        const std::vector<std::string> parts = Fields(entry, ",");
        WeightedChoice choice;
        choice.name = FieldAt(parts, 0);
        choice.from = from;
        // Example: "a,30;b,70" gives a 0 to 30 and b 30 to 100. A missing weight reads 0, which
        // leaves that entry an empty range. SaturatingAdd keeps a huge total from wrapping.
        choice.to = SaturatingAdd(from, TextToInt(FieldAt(parts, 1)));
        from = choice.to;
        choices.push_back(std::move(choice));
    }
    return choices;
}

void LoadStrings(CPGameData& data)
{
    // Reset even when the file is missing.
    data.kills = 0;
    const auto lines = ReadLines("Data\\strings.txt", kStringsFileLimit);
    if (!lines)
        return;
    for (const std::string& line : *lines) {
        const std::vector<std::string> fields = Fields(line, "~");
        // A repeated key keeps the text of its last line; a line without "~" maps its key to an
        // empty text.
        data.texts[FieldAt(fields, 0)] = FieldAt(fields, 1);
    }
}

void LoadMissionInfo(CPGameData& data, const std::string& file)
{
    const SourcePointLookup& sourcePoints = GetSourcePointLookup();
    // Checked before anything is cleared, so without a level both tables stay as they were.
    if (!sourcePoints) {
        LogError("LoadMissionInfo: no level is loaded; the mission \"%s\" is not read", Excerpt(file).c_str());
        return;
    }
    // Cleared before the read: an unreadable file leaves no checkpoints, but the enemy sources
    // stay untouched.
    data.checkpoints.clear();
    const std::string path = "Data\\Levels\\" + file;
    std::vector<int32_t> numbers;
    const auto lines = ReadLines(path, kMissionFileLimit, &numbers);
    if (!lines)
        return;
    size_t i = 0;
    // Without a "sources" line every line is a checkpoint; i then ends at size, and the source
    // loop below never runs.
    for (; i < lines->size() && (*lines)[i] != "sources"; ++i)
        data.checkpoints.push_back(ParseCheckpoint((*lines)[i]));
    data.enemySources.clear();
    // The pre-increment steps past the "sources" line itself.
    for (++i; i < lines->size(); ++i) {
        const std::vector<std::string> fields = Fields((*lines)[i], " ");
        EnemySourceRecord record;
        // Source line fields: point name, group key, spawn flag, value, choice list.
        if (!sourcePoints(FieldAt(fields, 0), record.position)) {
            LogError("LoadMissionInfo: %s line %d names no source point \"%s\"; the line is skipped", path.c_str(),
                     numbers[i], Excerpt(FieldAt(fields, 0)).c_str());
            continue;
        }
        // Any text other than "0", a missing field included, sets the flag.
        record.spawnFlag = FieldAt(fields, 2) != "0";
        record.value = TextToFloat(FieldAt(fields, 3));
        record.enemyChoices = ParseChoiceList(FieldAt(fields, 4));
        // Sources sharing a group key are appended to the same list in file order.
        data.enemySources[FieldAt(fields, 1)].push_back(std::move(record));
    }
}

void LoadPlayerFile(CPGameData& data)
{
    CarSetup setup;
    if (const auto lines = ReadLines("DATA\\player.dat", kGameTableFileLimit)) {
        // Takes a 1-based line number; "none" or a missing line gives an empty name.
        auto name = [&](size_t line) {
            std::string value = FieldAt(*lines, line - 1);
            return value == "none" ? std::string() : value;
        };
        setup.weapons[0] = name(1);
        setup.weapons[1] = name(2);
        setup.weapons[2] = name(3);
        setup.mine = name(4);
        setup.armour = name(5);
        setup.bumper = name(6);
        setup.engine = name(7);
        setup.superWeapon = name(8);
        setup.superWeaponCount = TextToInt(FieldAt(*lines, 8));
        setup.equipment[0] = name(10);
        setup.equipment[1] = name(11);
    }
    // Runs even without the file, so a missing player.dat leaves a default, empty setup.
    data.SetCarSetup(setup);
    data.CommitCarSetup();
}

void LoadCoefficients(CPGameData& data)
{
    // Both conditions must hold; the file is then not read at all.
    if (Config::cam_speed != 0 && data.easyMode) {
        data.damageFactor = data.bonusChanceFactor = data.timeFactor = 1.0f;
        return;
    }
    const char* path = "DATA\\coeff.dat";
    std::vector<int32_t> numbers;
    const auto lines = ReadLines(path, kGameTableFileLimit, &numbers);
    if (!lines)
        return;
    // The first line is kept for the file's layout; no factor comes from it. A factor multiplies damage, a bonus
    // chance in percent and a level's time: a line that is not one number in its range is refused and the factor
    // keeps its value, as a race with a negative, endless or zero time or damage cannot be played.
    const struct {
        const char* name;
        float& factor;
        float low, high;
        bool zero; ///< whether the low end itself is allowed
    } factors[] = {
        {"damage factor", data.damageFactor, 0.0f, kMaxFactor, true},
        {"bonus chance factor", data.bonusChanceFactor, 0.0f, kMaxFactor, true},
        {"time factor", data.timeFactor, 0.0f, kMaxFactor, false},
    };
    for (size_t i = 0; i < std::size(factors); ++i) {
        const auto& f = factors[i];
        // Factor i is read from line i + 1, so a file with fewer lines leaves the later factors at
        // their values.
        if (i + 1 >= lines->size()) {
            LogError("%s has no line for the %s; it stays %g", path, f.name, static_cast<double>(f.factor));
            continue;
        }
        const std::string& text = (*lines)[i + 1];
        const std::optional<float> value = WholeTextToFloat(text);
        // Written as !(v <= high) so that NaN fails too. Example: a damage factor of 0 passes, a
        // time factor of 0 fails, and 150 fails for any factor.
        if (!value || !(*value <= f.high) || !(f.zero ? *value >= f.low : *value > f.low)) {
            LogError("%s line %d: the %s \"%s\" is not a number %s %g to %g; it stays %g", path, numbers[i + 1],
                     f.name, Excerpt(text).c_str(), f.zero ? "from" : "above", static_cast<double>(f.low),
                     static_cast<double>(f.high), static_cast<double>(f.factor));
            continue;
        }
        f.factor = *value;
    }
}

std::vector<uint8_t> ScoreBytes(const CPGameData& data)
{
    // Used only as a byte buffer: its contents are returned, never saved.
    DataFileWriter writer("", false);
    for (int32_t level = 0; level < kRecordLevels; ++level) {
        for (const RecordEntry& entry : data.records[static_cast<size_t>(level)]) {
            // Every record starts with its level index, which LoadScores checks against the
            // record's position.
            writer.WriteInt(level);
            // LoadScores reads this back as an int length followed by that many bytes.
            writer.WriteString(entry.name);
            writer.WriteInt(entry.minutes);
            writer.WriteInt(entry.seconds);
            writer.WriteInt(entry.hundredths);
        }
    }
    return writer.GetBuffer();
}

HRESULT SaveScores(const CPGameData& data)
{
    DataFileWriter writer("Data\\scores.dat", true);
    const std::vector<uint8_t> bytes = ScoreBytes(data);
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return writer.Save();
}

bool LoadScores(CPGameData& data)
{
    // A missing file is the normal state before the first saved record, so it is not logged.
    if (!GetPathResolver().Resolve("Data\\scores.dat"))
        return false; // no race has been run yet
    DataFile file("Data\\scores.dat", kScoresFileLimit);
    if (Failed(file.Load()))
        return false;
    // Copied so the bytes can be unscrambled in place.
    std::vector<uint8_t> bytes(file.GetData(), file.GetData() + file.GetLength());
    UnscrambleBytes(bytes);
    BoundedReader in(bytes.data(), bytes.size());
    // Filled into a local table, so a failure at any record leaves data.records untouched.
    std::vector<std::vector<RecordEntry>> records(kRecordLevels);
    for (int32_t i = 0; i < kScoreRecords; ++i) {
        const int32_t level = in.ReadInt();
        const int32_t length = in.ReadInt();
        // Record i must belong to level i / kRecordsPerLevel, so records must be in level order.
        // Fits and the +12 check keep the name and the three time ints after it inside the buffer
        // before Take.
        if (in.Failed() || level != i / kRecordsPerLevel || !in.Fits(length, 1) ||
            static_cast<size_t>(length) + 12 > in.Remaining()) {
            LogError("Data\\scores.dat: record %d is malformed; the best times stay as they are", i);
            return false;
        }
        RecordEntry entry;
        const uint8_t* name = in.Take(static_cast<size_t>(length));
        entry.name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
        entry.minutes = in.ReadInt();
        entry.seconds = in.ReadInt();
        entry.hundredths = in.ReadInt();
        records[static_cast<size_t>(level)].push_back(std::move(entry));
    }
    // Trailing bytes also reject the whole table.
    if (in.Remaining() != 0) {
        LogError("Data\\scores.dat: %zu bytes follow the 42 records; the best times stay as they are",
                 in.Remaining());
        return false;
    }
    data.records = std::move(records);
    return true;
}
