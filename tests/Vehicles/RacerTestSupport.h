#pragma once
// Recorders for the racer tests: the commands the race step sends to scripts by name, the particles it spawns
// and what it does to sounds; and a racer on the physics world (a car built in code on a plane).

#include "FakeRaceLevel.h"
#include "VehicleFixtures.h"

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptManager.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "TestSupport/TempDir.h"
#include "Vehicles/Car.h"
#include "Vehicles/Physics.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace racertest {

/// Running scripts "game_interface", "jeep", "main" and "gamemenu"; Take() empties their queues.
class ScriptRecorder {
public:
    ScriptRecorder()
    {
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        std::string list;
        for (const char* name : kNames) {
            list += std::string(name) + " t_system " + name + "\n"; // each also a group of its name
            m_folder.Write(std::string("Data/Scripts/") + name + ".lua", "");
        }
        m_folder.Write("Data/Scripts/list.dat", list);
        m_kernel = std::make_unique<TaskKernel>();
        m_scripts = std::make_unique<ScriptManager>();
        if (!m_scripts->LoadList())
            return;
        for (const char* name : kNames) {
            CPLuaScript* script = m_scripts->GetScript(name).Get();
            m_made.push_back(script);
            m_kernel->AddTask(script);
        }
    }
    ~ScriptRecorder()
    {
        m_scripts.reset();
        m_kernel.reset();
        for (CPLuaScript* script : m_made)
            delete script;
        GetPathResolver().SetRoot(m_oldRoot);
    }
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    /// "script command params" for each command queued since the last call, script by script in list order.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        for (CPLuaScript* script : m_made)
            while (script->NextCommand()) {
                const ScriptCommand* command = script->GetCurrentCommand();
                std::string params;
                for (const std::string& p : command->params)
                    params += (params.empty() ? "" : ",") + p;
                taken.push_back(script->GetName() + " " + command->name + " " + params);
            }
        return taken;
    }
    /// The commands of one script name among those taken.
    std::vector<std::string> Take(const std::string& script)
    {
        std::vector<std::string> mine;
        for (std::string& line : Take())
            if (line.compare(0, script.size() + 1, script + " ") == 0)
                mine.push_back(line);
        return mine;
    }

private:
    static constexpr const char* kNames[] = {"game_interface", "jeep", "main", "gamemenu"};
    TempDir m_folder;
    std::filesystem::path m_oldRoot;
    std::unique_ptr<TaskKernel> m_kernel;
    std::unique_ptr<ScriptManager> m_scripts;
    std::vector<CPLuaScript*> m_made;
};

struct SpawnedParticle {
    std::string type;
    Vector3 position, velocity, acceleration;
    float size, growth, life;
    bool fade, stretch;
};

class RecordingParticles : public CPParticlesManager {
public:
    void AddParticle(const ParticleSpawn& record) override
    {
        spawned.push_back({record.typeName, record.position, record.velocity, record.acceleration, record.size,
                           record.growth, record.life, record.fade, record.stretch});
    }
    /// How many particles of `type` were spawned.
    size_t Count(const std::string& type) const
    {
        return std::count_if(spawned.begin(), spawned.end(),
                             [&](const SpawnedParticle& p) { return p.type == type; });
    }
    std::vector<SpawnedParticle> spawned;
};

/// A plain group `name` at `at` under `parent`, kept in `parts` (which must go before the racer does).
inline CPGameObject& AddPart(CPGameObject& parent, const std::string& name, Vector3 at,
                             std::vector<std::unique_ptr<CPGameObject>>& parts)
{
    parts.push_back(std::make_unique<CPGameObject>(name));
    CPGameObject& part = *parts.back();
    part.SetKind(GameObjectKind::Group);
    part.SetPosition(at);
    parent.AddChild(&part);
    return part;
}

/// Adds plain groups of these names under the racer's root. They must go before the racer does.
inline void AddParts(RacerObject& racer, std::initializer_list<const char*> names,
                     std::vector<std::unique_ptr<CPGameObject>>& parts)
{
    for (const char* name : names) {
        parts.push_back(std::make_unique<CPGameObject>(name));
        parts.back()->SetKind(GameObjectKind::Group);
        racer.AddChild(parts.back().get());
    }
}

} // namespace racertest
