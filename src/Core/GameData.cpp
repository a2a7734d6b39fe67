/*
 * Holds the game data singleton and the level's source-point lookup in file-scope globals, and
 * implements CPGameData's text lookup, weapon registration, race reset, best-time lists and setup
 * pricing. The registration member sets g_gameData during construction, so GetGameData and
 * GameText see the object only while it exists. Pricing looks every part name up in its catalogue,
 * logs an unknown name once, and counts it as costing nothing.
 */
#include "Core/GameData.h"

#include "Base/Log.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {
CPGameData* g_gameData = nullptr;
SourcePointLookup g_sourcePoints;

bool Faster(const RecordEntry& a, const RecordEntry& b)
{
    // Ordered by minutes, then seconds, then hundredths: 0:59.99 sorts before 1:05.00.
    return std::tie(a.minutes, a.seconds, a.hundredths) < std::tie(b.minutes, b.seconds, b.hundredths);
}

// A setup names a part the catalogue lacks only when the files disagree; one line per name is enough to find it.
template <class Record>
float PriceOf(const Catalogue<Record>& catalogue, const std::string& name)
{
    if (name.empty())
        return 0.0f;
    if (const Record* record = catalogue.Find(name))
        return static_cast<float>(record->price);
    // There is one set for each record type, so bumpers, equipment and armour, all PartRecord,
    // share one; the weapon set in CarSetupPrice is separate.
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        LogError("CPGameData: no catalogue part \"%s\"; it costs nothing", Excerpt(name).c_str());
    return 0.0f;
}
} // namespace

CPGameData* GetGameData() { return g_gameData; }

void SetSourcePointLookup(SourcePointLookup lookup) { g_sourcePoints = std::move(lookup); }
const SourcePointLookup& GetSourcePointLookup() { return g_sourcePoints; }

CPGameData::CPGameData() : m_registration(&g_gameData, this, "CPGameData") {}

CPGameData::~CPGameData()
{
    // This runs in the destructor's body, before any member is destroyed, so the bonus objects are
    // released while m_registration still points here.
    bonusList.clear();
}

std::string CPGameData::Text(const std::string& key) const
{
    const auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}

void CPGameData::AddWeapon(const WeaponRecord& record)
{
    // Replaces every list entry of that name in place, so a weapon keeps its first shop position.
    if (weapons.count(record.name)) {
        for (WeaponRecord& old : weaponList)
            if (old.name == record.name)
                old = record;
    } else {
        weaponList.push_back(record);
    }
    weapons[record.name] = record;
}

void CPGameData::ResetLapList() { lapRecord = LapRecord(); }

void CPGameData::ClearGameData()
{
    ResetLapList();
    opponentPositions.clear();
    raceParticipants = std::unordered_map<std::string, LapRecord>(20);
    bonusCount = 0;
    bonusList.clear();
}

bool CPGameData::CheckPlayerRecords(int32_t level, const RecordEntry& entry)
{
    if (level < 1 || level > kRecordLevels)
        return false;
    std::vector<RecordEntry>& list = records[static_cast<size_t>(level - 1)];
    // Each list starts with seven default entries whose minutes are 999, so real times first
    // displace those.
    if (list.size() <= 6) {
        list.push_back(entry);
        return true;
    }
    std::stable_sort(list.begin(), list.end(), Faster);
    // upper_bound puts an equal time after the ones already held: a time equal to the slowest of
    // seven lands at the end and is refused. A faster time is inserted, and the resize drops the
    // eighth, slowest entry.
    const auto place = std::upper_bound(list.begin(), list.end(), entry, Faster);
    if (place == list.end())
        return false;
    list.insert(place, entry);
    list.resize(kRecordsPerLevel);
    return true;
}

float CPGameData::CarSetupPrice(const CarSetup& setup) const
{
    float price = 0.0f;
    for (const std::string& name : setup.weapons) {
        if (name.empty())
            continue;
        const auto found = weapons.find(name);
        if (found != weapons.end()) {
            price += static_cast<float>(found->second.price);
        } else {
            static std::set<std::string> reported;
            if (reported.insert(name).second)
                LogError("CPGameData: no catalogue weapon \"%s\"; it costs nothing", Excerpt(name).c_str());
        }
    }
    for (const std::string& name : setup.equipment)
        price += PriceOf(equipment, name);
    price += PriceOf(armour, setup.armour);
    price += PriceOf(bumpers, setup.bumper);
    price += PriceOf(engines, setup.engine);
    price += PriceOf(mines, setup.mine);
    // A super weapon priced 500 with a count of 3 adds 1500; a count of 0 adds nothing.
    price += PriceOf(superWeapons, setup.superWeapon) * static_cast<float>(setup.superWeaponCount);
    return price;
}

bool CPGameData::IsOffered(int32_t firstMission) const
{
    // In easy mode the mission is taken as 15, so a part first offered in mission 12 is offered
    // even at mission 1.
    return firstMission <= (easyMode ? 15 : currentMission);
}

std::string GameText(const std::string& key)
{
    const CPGameData* data = GetGameData();
    // Without game data, or for a missing key, the result is empty.
    return data ? data->Text(key) : std::string();
}
