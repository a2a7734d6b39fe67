/*
 * Reads the catalogue text file line by line and splits each line on commas. A line of one field
 * picks the current section from kSections, ignoring case, and that entry also gives the exact
 * field count every record of the section must have. Each record is then read field by field, in a
 * fixed order, through Fields into the section's record type and added to CPGameData. Presets are
 * collected with their line numbers and only checked and stored after the whole file is read, so
 * they may come before the parts they name. Bad lines are logged and skipped, and the load goes
 * on.
 */
#include "Game/CatalogueFile.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"

#include <cctype>
#include <utility>
#include <vector>

namespace {

enum class Section { None, Weapons, Mines, SuperWeapons, Bumpers, Equipment, Armour, Engines, Presets, EnemyTypes };

struct SectionName {
    const char* name;
    Section section;
    // The exact number of comma fields a record line must have. It equals the number of Fields
    // reads in that section's reader: for weapons, ReadWeapon makes 15 reads, and for presets,
    // ReadPreset makes 11.
    size_t fields;
};

constexpr SectionName kSections[] = {
    {"weapons", Section::Weapons, 15},   {"mines", Section::Mines, 14},
    {"superweapons", Section::SuperWeapons, 7}, {"bumpers", Section::Bumpers, 8},
    {"equipment", Section::Equipment, 8}, {"armour", Section::Armour, 8},
    {"engines", Section::Engines, 12},   {"presets", Section::Presets, 11},
    {"enemytypes", Section::EnemyTypes, 6},
};

// Reads the fields of one record in order.
class Fields {
public:
    explicit Fields(std::vector<std::string> fields) : m_fields(std::move(fields)) {}
    // Returns the next field and moves on, with no bounds check. A reader must not read more
    // fields than the record has, which holds because LoadCatalogue only builds a Fields whose
    // count equals section->fields.
    const std::string& Text() { return m_fields[m_next++]; }
    int32_t Int() { return TextToInt(Text()); }
    float Float() { return TextToFloat(Text()); }
    // In a preset, "none" marks an empty slot and becomes "", which CheckPreset then skips. The
    // match is case-sensitive, so "None" stays as it is and is reported as an unknown part.
    std::string Name()
    {
        const std::string& name = Text();
        return name == "none" ? std::string() : name;
    }

private:
    std::vector<std::string> m_fields;
    size_t m_next = 0;
};

// Shared by bumpers, equipment and armour, which have the same 8-field layout.
PartRecord ReadPart(Fields& f)
{
    PartRecord r;
    r.name = f.Text();
    r.price = f.Int();
    r.scriptValue2 = f.Float();
    r.descriptionKey = f.Text();
    r.scriptValue3 = f.Int();
    r.reserved4 = f.Int();
    r.reserved5 = f.Int();
    r.firstMission = f.Int();
    return r;
}

void ReadWeapon(CPGameData& data, Fields& f)
{
    // The reads follow the file's column order; reordering or dropping one shifts every later
    // value into the wrong member.
    WeaponRecord r;
    r.name = f.Text();
    r.price = f.Int();
    r.roundsPerShot = f.Int();
    r.scriptValue3 = f.Float();
    r.scriptValue4 = f.Int();
    r.shotSpeed = f.Float();
    r.scriptValue6 = f.Float();
    r.roundsPerLoad = f.Int();
    r.shotsPerSecond = f.Float();
    r.scriptValue9 = f.Float();
    r.descriptionKey = f.Text();
    r.scriptValue10 = f.Int();
    r.reserved11 = f.Int();
    r.reserved12 = f.Int();
    r.firstMission = f.Int();
    data.AddWeapon(r);
}

void ReadMine(CPGameData& data, Fields& f)
{
    MineRecord r;
    r.name = f.Text();
    r.price = f.Int();
    r.scriptValue2 = f.Int();
    r.scriptValue3 = f.Float();
    r.power = f.Float();
    r.count = f.Int();
    r.scriptValue6 = f.Float();
    r.scriptValue7 = f.Float();
    r.scriptValue8 = f.Float();
    r.descriptionKey = f.Text();
    r.scriptValue9 = f.Int();
    r.reserved10 = f.Int();
    r.reserved11 = f.Int();
    r.firstMission = f.Int();
    data.mines.Add(r);
}

void ReadSuperWeapon(CPGameData& data, Fields& f)
{
    SuperWeaponRecord r;
    r.name = f.Text();
    r.price = f.Int();
    r.descriptionKey = f.Text();
    r.scriptValue2 = f.Int();
    r.reserved3 = f.Int();
    r.reserved4 = f.Int();
    r.firstMission = f.Int();
    data.superWeapons.Add(r);
}

void ReadEngine(CPGameData& data, Fields& f)
{
    EngineRecord r;
    r.name = f.Text();
    r.price = f.Int();
    r.scriptValue2 = f.Float();
    r.scriptValue3 = f.Float();
    r.scriptValue4 = f.Float();
    r.heatRate = f.Float();
    r.coolRate = f.Float();
    r.descriptionKey = f.Text();
    r.scriptValue7 = f.Int();
    r.reserved8 = f.Int();
    r.reserved9 = f.Int();
    r.firstMission = f.Int();
    data.engines.Add(r);
}

CarSetup ReadPreset(Fields& f)
{
    CarSetup s;
    s.weapons[0] = f.Name();
    s.weapons[1] = f.Name();
    s.weapons[2] = f.Name();
    s.equipment[0] = f.Name();
    s.equipment[1] = f.Name();
    s.bumper = f.Name();
    s.engine = f.Name();
    s.armour = f.Name();
    s.superWeapon = f.Name();
    s.superWeaponCount = f.Int();
    s.mine = f.Name();
    return s;
}

// A preset that names a part the catalogue lacks is kept (it is priced without that part), but said.
void CheckPreset(const CPGameData& data, const CarSetup& s, const std::string& path, int32_t line)
{
    // Example: a preset whose first weapon slot names an unknown "x" gives one log line that
    // quotes "x" and the preset's line number; empty slots are never reported.
    auto check = [&](const std::string& name, bool known) {
        if (!name.empty() && !known)
            LogError("%s line %d: the preset names no catalogue part \"%s\"", path.c_str(), line,
                     Excerpt(name).c_str());
    };
    for (const std::string& w : s.weapons)
        check(w, data.weapons.count(w) != 0);
    for (const std::string& e : s.equipment)
        check(e, data.equipment.Find(e) != nullptr);
    check(s.bumper, data.bumpers.Find(s.bumper) != nullptr);
    check(s.engine, data.engines.Find(s.engine) != nullptr);
    check(s.armour, data.armour.Find(s.armour) != nullptr);
    check(s.superWeapon, data.superWeapons.Find(s.superWeapon) != nullptr);
    check(s.mine, data.mines.Find(s.mine) != nullptr);
}

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void LoadCatalogue(CPGameData& data, const std::string& path)
{
    DataFile file(path, kCatalogueFileLimit);
    // A file that fails to load returns before anything is added, so the catalogues keep whatever
    // they held.
    if (Failed(file.Load()))
        return;
    TextReader reader(file.GetData(), file.GetLength());
    const SectionName* section = nullptr;
    std::string line;
    std::vector<std::pair<CarSetup, int32_t>> presets; ///< with their lines
    while (reader.ReadLine(line)) {
        const int32_t number = reader.GetLineNumber();
        StringTokenizer tokens(line, ",", true);
        std::vector<std::string> fields;
        std::string field;
        while (tokens.NextToken(field))
            fields.push_back(field);
        // A single field always opens a section, even inside another one. An unknown name sets
        // section to null, so the following records are skipped as being outside any section until
        // a known header appears.
        if (fields.size() == 1) {
            section = nullptr;
            // There is no break, but the names in kSections are distinct, so at most one entry
            // matches.
            for (const SectionName& s : kSections)
                if (Lower(fields[0]) == s.name)
                    section = &s;
            if (!section)
                LogError("%s line %d: unknown section \"%s\"", path.c_str(), number, Excerpt(fields[0]).c_str());
            continue;
        }
        // Example: a weapons line with 14 fields is logged as having the wrong number of fields
        // and adds nothing.
        if (!section || fields.size() != section->fields) {
            LogError("%s line %d is skipped: %s", path.c_str(), number,
                     section ? "wrong number of fields" : "outside any section");
            continue;
        }
        Fields f(std::move(fields));
        switch (section->section) {
        case Section::Weapons: ReadWeapon(data, f); break;
        case Section::Mines: ReadMine(data, f); break;
        case Section::SuperWeapons: ReadSuperWeapon(data, f); break;
        case Section::Bumpers: data.bumpers.Add(ReadPart(f)); break;
        case Section::Equipment: data.equipment.Add(ReadPart(f)); break;
        case Section::Armour: data.armour.Add(ReadPart(f)); break;
        case Section::Engines: ReadEngine(data, f); break;
        // The line number is kept only so that CheckPreset can point at the preset's line later.
        case Section::Presets: presets.emplace_back(ReadPreset(f), number); break;
        case Section::EnemyTypes: {
            // The name is the map key and is not stored in the record; a repeated name replaces
            // the earlier entry.
            const std::string name = f.Text();
            EnemyTypeRecord r;
            r.scriptValue1 = f.Float();
            r.scriptValue2 = f.Float();
            r.text1 = f.Text();
            r.text2 = f.Text();
            r.text3 = f.Text();
            data.enemyTypes[name] = r;
            break;
        }
        // Not reachable, because section is only ever set to an entry of kSections and none of
        // them is None.
        case Section::None: break;
        }
    }
    // Presets are checked once every part is known, whatever the order of the sections.
    for (const auto& [preset, line] : presets) {
        CheckPreset(data, preset, path, line);
        // A preset is stored even when the check reports unknown parts, and presets keep their
        // file order.
        data.setupPresets.push_back(preset);
    }
}
