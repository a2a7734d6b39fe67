#include "Game/SaveFiles.h"

#include "Base/Log.h"
#include "Core/BoundedReader.h"
#include "Core/DataFile.h"
#include "Platform/FileSystem/PathResolver.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

std::function<SaveTime()> g_clock;

SaveTime LocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    SaveTime t;
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint16_t>(local.tm_mon + 1);
    t.weekday = static_cast<uint16_t>(local.tm_wday);
    t.day = static_cast<uint16_t>(local.tm_mday);
    t.hour = static_cast<uint16_t>(local.tm_hour);
    t.minute = static_cast<uint16_t>(local.tm_min);
    t.second = static_cast<uint16_t>(local.tm_sec);
    t.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return t;
}

std::string SlotPath(int slot)
{
    char name[32];
    std::snprintf(name, sizeof(name), "Data\\Saves\\save%d.sav", slot);
    return name;
}

// The writer does not make folders; a game folder without saves gets its folder at the first write.
void MakeSaveFolder()
{
    const auto folder = GetPathResolver().ResolveForWrite("Data\\Saves");
    if (!folder)
        return;
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error)
        LogError("Data\\Saves: the folder cannot be made: %s", error.message().c_str());
}

HRESULT WriteBytes(int slot, const std::vector<uint8_t>& bytes)
{
    MakeSaveFolder();
    DataFileWriter writer(SlotPath(slot));
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return writer.Save();
}

std::string StringUpToZero(const uint8_t* bytes, size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes), length);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

// Replaces the candidate only when every field but the weekday and milliseconds is no greater and the second is
// strictly smaller: a field-by-field test that players' saves have always been chosen by.
bool ReplacesCandidate(const SaveTime& t, const SaveTime& candidate)
{
    return t.year <= candidate.year && t.month <= candidate.month && t.day <= candidate.day &&
           t.hour <= candidate.hour && t.minute <= candidate.minute && t.second < candidate.second;
}

void ResetProfile(CPGameData& data)
{
    data.saveSlot = -1;
    data.currentMission = 1;
    data.points = 0;
}

} // namespace

void SetSaveClock(std::function<SaveTime()> clock) { g_clock = std::move(clock); }

std::optional<int> SaveSlotOfName(std::string_view name)
{
    constexpr std::string_view pattern = "save?.sav";
    if (name.size() != pattern.size())
        return std::nullopt;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        if (pattern[i] == '?') {
            if (c < '0' || c >= '0' + kSaveSlots)
                return std::nullopt;
        } else if (c != pattern[i]) {
            return std::nullopt;
        }
    }
    return name[4] - '0';
}

std::vector<uint8_t> SaveBytes(const SaveRecord& record)
{
    DataFileWriter writer("");
    writer.WriteString(record.profileName);
    writer.WriteString(record.carName);
    const SaveTime& t = record.time;
    for (uint16_t field : {t.year, t.month, t.weekday, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(field & 0xff), static_cast<uint8_t>(field >> 8)};
        writer.Write(bytes, 2);
    }
    writer.WriteInt(record.racesPassed);
    writer.WriteInt(record.points);
    return writer.GetBuffer();
}

std::optional<SaveRecord> ReadSave(int slot)
{
    const std::string path = SlotPath(slot);
    if (!GetPathResolver().Resolve(path))
        return std::nullopt; // a free slot, not worth a log line
    DataFile file(path, kSaveFileLimit);
    if (Failed(file.Load()) || file.GetLength() == 0)
        return std::nullopt;
    BoundedReader in(file.GetData(), static_cast<size_t>(file.GetLength()));
    const int32_t nameLength = in.ReadInt();
    const uint8_t* name = in.Fits(nameLength, 1) ? in.Take(static_cast<size_t>(nameLength)) : nullptr;
    const int32_t carLength = in.ReadInt();
    const uint8_t* car = name && in.Fits(carLength, 1) ? in.Take(static_cast<size_t>(carLength)) : nullptr;
    if (!name || !car || in.Remaining() < 24) {
        LogError("%s: the save is malformed; the slot counts as free", path.c_str());
        return std::nullopt;
    }
    SaveRecord record;
    record.profileName = StringUpToZero(name, static_cast<size_t>(nameLength));
    record.carName = StringUpToZero(car, static_cast<size_t>(carLength));
    const uint8_t* t = in.Take(16);
    uint16_t fields[8];
    for (int i = 0; i < 8; ++i)
        fields[i] = BoundedReader::LoadU16(t + 2 * i);
    record.time = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
    record.racesPassed = in.ReadInt();
    record.points = in.ReadInt();
    return record;
}

HRESULT WriteSave(int slot, const CPGameData& data)
{
    SaveRecord record;
    record.profileName = data.profileName;
    record.carName = data.playerCarName;
    record.time = g_clock ? g_clock() : LocalTime();
    record.racesPassed = data.racesPassed;
    record.points = data.points;
    return WriteBytes(slot, SaveBytes(record));
}

HRESULT ClearSave(int slot) { return WriteBytes(slot, {}); }

namespace {

// The slot a profile without one takes: the first free slot, else, when every slot holds a profile, the one the
// field-by-field time test picks, starting from slot 0's time.
int ChooseSlot()
{
    SaveTime candidate;
    int candidateSlot = 0;
    if (const auto first = ReadSave(0))
        candidate = first->time;
    for (int slot = 0; slot < kSaveSlots; ++slot) {
        const auto save = ReadSave(slot);
        if (!save)
            return slot;
        if (ReplacesCandidate(save->time, candidate)) {
            candidate = save->time;
            candidateSlot = slot;
        }
    }
    return candidateSlot;
}

// Where a profile goes when the slot it had or was given cannot be written: a free slot whose write has not failed
// yet (`refused`, a bit each); -1 when none is left. A held slot is never taken here: it is another player's.
int FreeSlot(unsigned refused)
{
    for (int slot = 0; slot < kSaveSlots; ++slot)
        if (!((refused >> slot) & 1u) && !ReadSave(slot))
            return slot;
    return -1;
}

} // namespace

bool SaveGame(CPGameData& data)
{
    const bool hasSlot = data.saveSlot >= 0 && data.saveSlot < kSaveSlots;
    unsigned refused = 0;
    for (int slot = hasSlot ? data.saveSlot : ChooseSlot(); slot >= 0; slot = FreeSlot(refused)) {
        if (!Failed(WriteSave(slot, data))) {
            data.saveSlot = slot;
            return true;
        }
        // A slot that cannot be written (a folder in its place, an immutable file) keeps nothing.
        LogError("%s: the profile cannot be written there; a free slot is tried", SlotPath(slot).c_str());
        refused |= 1u << slot;
    }
    // The profile keeps the slot it had: forgetting it would let the next save pick another player's slot.
    LogError("SaveGame: the profile \"%s\" could not be saved in any slot (its own and the free ones failed)",
             Excerpt(data.profileName).c_str());
    return false;
}

void LoadGame(CPGameData& data, std::string_view name)
{
    const auto slot = SaveSlotOfName(name);
    if (!slot) {
        LogError("LoadGame: \"%s\" is not a save slot's file", Excerpt(name).c_str());
        return;
    }
    const auto save = ReadSave(*slot);
    if (!save)
        return;
    if (save->profileName != data.profileName)
        ResetProfile(data);
    data.profileName = save->profileName;
    data.saveSlot = *slot;
    data.playerCarName = save->carName;
    data.racesPassed = save->racesPassed;
    data.points = save->points;
}

void DeleteSave(std::string_view name)
{
    const auto slot = SaveSlotOfName(name);
    if (!slot) {
        LogError("DeleteSave: \"%s\" is not a save slot's file", Excerpt(name).c_str());
        return;
    }
    ClearSave(*slot);
}

std::array<std::string, kSaveSlots> GetSaves()
{
    std::array<std::string, kSaveSlots> names;
    for (int slot = 0; slot < kSaveSlots; ++slot)
        if (const auto save = ReadSave(slot))
            names[static_cast<size_t>(slot)] = save->profileName;
    return names;
}

bool NewPlayer(CPGameData& data, const std::string& carName)
{
    data.playerCarName = carName;
    return SaveGame(data);
}

void SetProfileName(CPGameData& data, const std::string& name)
{
    if (name != data.profileName)
        ResetProfile(data);
    data.profileName = name;
}
