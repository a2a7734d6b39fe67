// The particle manager's four data files: particle and spot types, emitter descriptions and flame prototypes.
// Every line is split at its delimiter with double quotes grouping; a missing field reads as empty (0 for a
// number), and a later line of the same name replaces the earlier entry.

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"
#include "Render/Material.h"
#include "Scene/EmittingParticleSystem.h"
#include "Scene/ParticleBatchObject.h"
#include "Scene/ParticlesManager.h"
#include "Scene/SpotBatchObject.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Atlases beyond this many cells (or a side beyond it) come only from a broken line; their tables would take
// gigabytes.
constexpr int64_t kMaxAtlasCells = 4096;
// Added to a particle type's layer field (field 7) to give its material layer: a field of 3 gives
// layer 25.
constexpr int32_t kParticleLayerBase = 22;
// The same base for spot types: a field of 3 gives layer 23.
constexpr int32_t kSpotLayerBase = 20;
// An emitter's cone is an angle in whole degrees.
constexpr int32_t kMaxCone = 360;

// Splits a line at the delimiter and pads the result with empty strings up to `count`, so the
// loaders can index every field they expect; extra fields are kept, never cut. For example "smoke
// a b" split at spaces with a count of 9 gives nine fields, the last six empty.
std::vector<std::string> Fields(const std::string& line, const char* delimiter, size_t count)
{
    std::vector<std::string> fields;
    StringTokenizer tokens(line, delimiter, true);
    std::string token;
    while (tokens.NextToken(token))
        fields.push_back(token);
    if (fields.size() < count)
        fields.resize(count);
    return fields;
}

/// Loads a file's text; false (logged) when it cannot be read.
bool LoadText(const std::string& path, DataFile& file)
{
    if (Failed(file.Load())) {
        LogError("CPParticlesManager: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// Turns the type's columns, rows and texture rows into a start coordinate for each cell. The atlas
// flag is cleared first, so a 1 by 1 grid or a rejected line leaves the batch drawing the whole
// texture; a 1 by 1 grid returns before the texture rows are looked at. Cells run row by row, and
// a cell's height comes from the texture rows, not the rows: 4 columns, 2 rows and 2 texture rows
// give 8 cells 0.25 wide and 0.5 high, with cell 5 (row 1, column 1) starting at (0.25, 0.5).
void SetAtlas(ParticleBatchObject& batch, int32_t columns, int32_t rows, int32_t frames, const std::string& path,
              int32_t line, const std::string& name)
{
    batch.m_atlas = false;
    if (columns == 1 && rows == 1)
        return;
    // The product is taken in 64 bits, so two large sides cannot overflow before the cell limit is
    // compared.
    const bool sane = columns >= 1 && columns <= kMaxAtlasCells && rows >= 1 && rows <= kMaxAtlasCells &&
                      frames >= 1 && frames <= kMaxAtlasCells &&
                      static_cast<int64_t>(columns) * rows <= kMaxAtlasCells;
    if (!sane) {
        LogError("%s line %d: type \"%s\": %d columns, %d rows and %d texture rows make no atlas; the whole texture "
                 "is used\n",
                 path.c_str(), line, Excerpt(name).c_str(), columns, rows, frames);
        return;
    }
    batch.m_atlas = true;
    batch.m_columns = columns;
    batch.m_rows = rows;
    batch.m_frames = frames;
    batch.m_cellCount = columns * rows;
    batch.m_cellWidth = 1.0f / static_cast<float>(columns);
    batch.m_cellHeight = 1.0f / static_cast<float>(frames);
    batch.m_cellU.assign(static_cast<size_t>(batch.m_cellCount), 0.0f);
    batch.m_cellV.assign(static_cast<size_t>(batch.m_cellCount), 0.0f);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const auto cell = static_cast<size_t>(r * columns + c);
            batch.m_cellU[cell] = static_cast<float>(c) * batch.m_cellWidth;
            batch.m_cellV[cell] = static_cast<float>(r) * batch.m_cellHeight;
        }
}

// Reads comma-separated colour keys, each written alpha:red:green:blue:size with missing parts
// read as 0. "1:1:0:0:2,0:1:1:0:4" appends two keys and switches the batch to keys. Empty text
// leaves the keys off, and new keys are appended to any already there.
void SetKeys(ParticleBatchObject& batch, const std::string& text)
{
    if (text.empty())
        return;
    StringTokenizer groups(text, ",", false);
    std::string group;
    while (groups.NextToken(group)) {
        const std::vector<std::string> v = Fields(group, ":", 5);
        ParticleColourKey key;
        key.alpha = TextToFloat(v[0]);
        key.red = TextToFloat(v[1]);
        key.green = TextToFloat(v[2]);
        key.blue = TextToFloat(v[3]);
        key.size = TextToFloat(v[4]);
        batch.m_colourKeys.push_back(key);
    }
    batch.m_useKeys = true;
}

} // namespace

// Each line holds field 0 the type name, fields 1 and 2 for the material manager, 3 to 5 the
// columns, rows and texture rows, 6 the flag, 7 the layer offset and 8 the colour keys. A spot
// file makes SpotBatchObject batches instead.
bool CPParticlesManager::LoadParticleTypes(const std::string& path, bool spots)
{
    DataFile file(path, kParticleFileLimit);
    if (!LoadText(path, file))
        return false;
    TextReader reader(file.GetData(), file.GetLength());
    std::string line;
    while (reader.ReadLine(line)) {
        const std::vector<std::string> f = Fields(line, " ", 9);
        std::unique_ptr<ParticleBatchObject> batch;
        if (spots)
            batch = std::make_unique<SpotBatchObject>();
        else
            batch = std::make_unique<ParticleBatchObject>();
        batch->m_typeFlag = TextToInt(f[6]) != 0;
        SetAtlas(*batch, TextToInt(f[3]), TextToInt(f[4]), TextToInt(f[5]), path, reader.GetLineNumber(), f[0]);
        // Saturating, so an absurd layer field cannot wrap around into a negative layer.
        const int32_t layer = SaturatingAdd(TextToInt(f[7]), spots ? kSpotLayerBase : kParticleLayerBase);
        // Without a material manager the batch is still filed, with no material.
        if (MaterialManager* materials = GetMaterialManager())
            batch->SetMaterial(materials->GetMaterial(layer, f[2], {f[1]}));
        SetKeys(*batch, f[8]);
        // A later line of the same name replaces the filed batch through SetBatch; the earlier one
        // stays owned until the tables are released.
        AddOwnedBatch(f[0], std::move(batch));
    }
    return true;
}

bool CPParticlesManager::LoadEmitters(const std::string& path)
{
    DataFile file(path, kParticleFileLimit);
    if (!LoadText(path, file))
        return false;
    TextReader reader(file.GetData(), file.GetLength());
    std::string line;
    while (reader.ReadLine(line)) {
        // The fields are name, particle type, life, size, growth, fade, speed and cone, then
        // direction, acceleration and spread as x y z each.
        const std::vector<std::string> f = Fields(line, " ", 17);
        ParticleEmitterDesc desc;
        desc.particleType = f[1];
        desc.life = TextToFloat(f[2]);
        desc.size = TextToFloat(f[3]);
        desc.growth = TextToFloat(f[4]);
        desc.fade = TextToInt(f[5]) != 0;
        desc.speed = TextToFloat(f[6]);
        desc.cone = TextToInt(f[7]);
        // An out-of-range cone is reset rather than the line dropped, so the emitter still exists.
        if (desc.cone < 0 || desc.cone > kMaxCone) {
            LogError("%s line %d: emitter \"%s\": the cone of %d degrees is outside 0..%d; it emits straight\n",
                     path.c_str(), reader.GetLineNumber(), Excerpt(f[0]).c_str(), desc.cone, kMaxCone);
            desc.cone = 0;
        }
        desc.direction = {TextToFloat(f[8]), TextToFloat(f[9]), TextToFloat(f[10])};
        desc.acceleration = {TextToFloat(f[11]), TextToFloat(f[12]), TextToFloat(f[13])};
        desc.spread = {TextToFloat(f[14]), TextToFloat(f[15]), TextToFloat(f[16])};
        SetEmitter(f[0], desc);
    }
    return true;
}

bool CPParticlesManager::LoadFlames(const std::string& path)
{
    DataFile file(path, kParticleFileLimit);
    if (!LoadText(path, file))
        return false;
    TextReader reader(file.GetData(), file.GetLength());
    std::string line;
    while (reader.ReadLine(line)) {
        // The fields are the comma-separated stage emitter names, period, life and damage; a
        // flame's index is its line's place in the file.
        const std::vector<std::string> f = Fields(line, ";", 4);
        std::vector<std::string> stages;
        StringTokenizer names(f[0], ",", false);
        std::string name;
        while (names.NextToken(name))
            stages.push_back(name);
        // Prototypes are made attached to nothing.
        auto flame = std::make_unique<CPEmittingParticleSystem>(nullptr, stages);
        flame->m_period = TextToFloat(f[1]);
        flame->m_life = TextToFloat(f[2]);
        flame->m_damage = TextToFloat(f[3]);
        // A flame that could not run still keeps its place, so the indices of the lines after it hold.
        if (!CPEmittingParticleSystem::ValidPeriod(flame->m_period))
            LogError("%s line %d: flame %zu (\"%s\") has the period %g; it will not burn\n", path.c_str(),
                     reader.GetLineNumber(), FlameCount(), Excerpt(f[0]).c_str(), static_cast<double>(flame->m_period));
        // The FlameCount in the message above is taken before this append, so it is the index this
        // flame gets here.
        AddFlame(std::move(flame));
    }
    return true;
}
