/*
 * Reads the shot list line by line and splits each line at commas. For each line it builds a
 * prototype of the named kind, checks the frame, hands the remaining fields to the shot's
 * SetParams and registers the result in the pool. A line that fails any step is logged and skipped
 * without stopping the rest. The returned count counts each accepted name once, even when a later
 * line replaces it.
 */
#include "Vehicles/ShotFile.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/TextReader.h"
#include "Vehicles/BurstShot.h"
#include "Vehicles/LightningShot.h"
#include "Vehicles/ShotPool.h"

#include <memory>
#include <set>
#include <vector>

namespace {

std::unique_ptr<CPShot> MakeShot(const std::string& kind, const std::string& name)
{
    if (kind == "lightning")
        return std::make_unique<CPLightningShot>(name);
    if (kind == "burst")
        return std::make_unique<CPBurstShot>(name);
    // An unknown kind gives null, which the loop logs and skips.
    return nullptr;
}

} // namespace

int LoadShotFile(CPShotPool& pool, const std::string& path)
{
    DataFile file(path, kShotFileLimit);
    if (Failed(file.Load())) {
        LogError("Shots: %s cannot be read; no shot can be launched\n", path.c_str());
        return 0;
    }
    TextReader reader(file.GetData(), file.GetLength());
    std::set<std::string> names;
    std::string line;
    int loaded = 0;
    while (reader.ReadLine(line)) {
        const int32_t lineNumber = reader.GetLineNumber();
        std::vector<std::string> fields;
        StringTokenizer tokens(line, ",", true);
        for (std::string field; tokens.NextToken(field);)
            fields.push_back(field);
        // "bolt,lightning,world" has only three fields and is refused here, before any shot is
        // made.
        if (fields.size() < 4) {
            LogError("Shots: %s line %d: needs a name, a kind, a frame and parameters\n", path.c_str(), lineNumber);
            continue;
        }
        const std::string& name = fields[0];
        std::unique_ptr<CPShot> shot = MakeShot(fields[1], name);
        if (!shot) {
            LogError("Shots: %s line %d: unknown kind \"%s\"\n", path.c_str(), lineNumber, Excerpt(fields[1]).c_str());
            continue;
        }
        if (fields[2] != "world" && fields[2] != "owner") {
            LogError("Shots: %s line %d: unknown frame \"%s\"\n", path.c_str(), lineNumber, Excerpt(fields[2]).c_str());
            continue;
        }
        // Fields from index 3 on are the kind's parameters; SetParams takes the last of them as
        // the sound entry.
        if (!shot->SetParams(std::vector<std::string>(fields.begin() + 3, fields.end()))) {
            LogError("Shots: %s line %d (\"%s\"): its parameters were refused\n", path.c_str(), lineNumber,
                     Excerpt(name).c_str());
            continue;
        }
        // A repeated name is still registered, replacing the earlier prototype, but is not counted
        // again: "bolt" listed twice yields 1.
        if (!names.insert(name).second)
            LogError("Shots: %s line %d: \"%s\" is listed again; the later entry counts\n", path.c_str(), lineNumber,
                     Excerpt(name).c_str());
        else
            ++loaded;
        // Only "world" or "owner" reach this line, so anything that is not "owner" is World.
        pool.Register(name, std::move(shot), fields[2] == "owner" ? ShotFrame::Owner : ShotFrame::World);
    }
    return loaded;
}
