#pragma once
// Running scripts "main" and "gamemenu" (each also a group of its name) in the test's game folder, so that the
// commands the script functions send can be read back. Made after the folder and the task kernel exist, and
// dropped before them.

#include "Core/TaskKernel.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/ScriptManager.h"
#include "TestSupport/TempDir.h"

#include <memory>
#include <string>
#include <vector>

class ScriptCommandRecorder {
public:
    ScriptCommandRecorder(TempDir& folder, TaskKernel& kernel) : m_kernel(kernel)
    {
        std::string list;
        for (const char* name : {"main", "gamemenu"}) {
            list += std::string(name) + " t_system " + name + "\n";
            folder.Write(std::string("Data/Scripts/") + name + ".lua", "");
        }
        folder.Write("Data/Scripts/list.dat", list);
        GetPathResolver().ClearCache();
        m_scripts = std::make_unique<ScriptManager>();
        if (!m_scripts->LoadList())
            return;
        for (const char* name : {"main", "gamemenu"}) {
            CPLuaScript* script = m_scripts->GetScript(name).Get();
            m_made.push_back(script);
            m_kernel.AddTask(script);
        }
    }
    ~ScriptCommandRecorder()
    {
        m_scripts.reset();
        for (CPLuaScript* script : m_made) {
            m_kernel.RemoveTask(script);
            delete script;
        }
    }
    ScriptCommandRecorder(const ScriptCommandRecorder&) = delete;
    ScriptCommandRecorder& operator=(const ScriptCommandRecorder&) = delete;

    /// "script command" for each command queued since the last call, script by script.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        for (CPLuaScript* script : m_made)
            while (script->NextCommand())
                taken.push_back(script->GetName() + " " + script->GetCurrentCommand()->name);
        return taken;
    }

    /// The script "main"; null when the script list did not load.
    CPLuaScript* Main() const { return m_made.empty() ? nullptr : m_made.front(); }

private:
    TaskKernel& m_kernel;
    std::unique_ptr<ScriptManager> m_scripts;
    std::vector<CPLuaScript*> m_made;
};
