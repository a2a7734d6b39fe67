#pragma once
// The interface's test bench: the in-memory device with the real material manager over a game folder of the
// test's own, a font manager, game data whose text table the test fills, and scripts "ui" (group "interface")
// and "menu" (the screens' script) whose queued commands are read back in order.

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/TaskKernel.h"
#include "Interface/FontManager.h"
#include "Interface/Screen.h"
#include "Render/Material.h"
#include "Render/NullDeviceFixture.h"
#include "Render/TgaWriter.h"
#include "Script/ScriptManager.h"
#include "TestSupport/TempDir.h"
#include "Platform/FileSystem/PathResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class InterfaceTest : public NullDeviceFixture {
protected:
    void SetUp() override
    {
        NullDeviceFixture::SetUp();
        m_saved = {Config::screenWidth, Config::screenHeight};
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        const char* effect = "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n";
        for (const char* name : {"interface.fx", "interface2.fx", "lensflare.fx"})
            m_folder.Write(std::string("Data/Effects/") + name, effect);
        const std::vector<uint8_t> error = MakeErrorTexture();
        m_folder.Write("Data/Textures/error.tga", std::string(error.begin(), error.end()));
        m_folder.Write("Data/Scripts/list.dat", "ui t_interface interface\nmenu t_interface\n");
        m_folder.Write("Data/Scripts/ui.lua", "");
        m_folder.Write("Data/Scripts/menu.lua", "");
        GetPathResolver().ClearCache();

        m_kernel = std::make_unique<TaskKernel>();
        m_materials = std::make_unique<MaterialManager>();
        m_fonts = std::make_unique<FontManager>();
        m_gameData = std::make_unique<CPGameData>();
        InstallScriptHost(); // game objects reach their scripts through the host's command sink
        m_scripts = std::make_unique<ScriptManager>();
        EXPECT_TRUE(m_scripts->LoadList());
        for (const char* name : {"ui", "menu"}) {
            m_scriptTasks.push_back(m_scripts->GetScript(name).Get());
            EXPECT_TRUE(m_kernel->AddTask(m_scriptTasks.back()));
        }
    }

    void TearDown() override
    {
        m_screens.clear();
        m_scripts.reset();
        m_kernel.reset();
        for (CPLuaScript* script : m_scriptTasks)
            delete script;
        m_gameData.reset();
        m_fonts.reset();
        m_materials.reset();
        GetPathResolver().SetRoot(m_oldRoot);
        Config::screenWidth = m_saved.width;
        Config::screenHeight = m_saved.height;
        NullDeviceFixture::TearDown();
    }

    void Write(const std::string& relative, const std::string& text)
    {
        m_folder.Write(relative, text);
        GetPathResolver().ClearCache();
    }

    /// A screen loaded from "Data/Interface/<name>1024.int" holding `layout`, deleted at teardown.
    InterfaceScreen* Screen(const std::string& name, const std::string& layout, int32_t layer = 0)
    {
        Write("Data/Interface/" + name + "1024.int", layout);
        m_screens.push_back(std::make_unique<InterfaceScreen>());
        m_screens.back()->Load(name, layer);
        return m_screens.back().get();
    }

    /// The commands queued since the last look, as "script:command(params)" ("ui" first, then "menu").
    std::string Commands()
    {
        std::string log;
        for (CPLuaScript* script : m_scriptTasks) {
            while (script->NextCommand()) {
                const ScriptCommand* command = script->GetCurrentCommand();
                std::string params;
                for (const std::string& param : command->params)
                    params += (params.empty() ? "" : ",") + param;
                log += script->GetName() + ":" + command->name + "(" + params + ") ";
            }
        }
        return log;
    }

    struct Saved {
        int32_t width, height;
    } m_saved{};
    TempDir m_folder;
    std::filesystem::path m_oldRoot;
    std::unique_ptr<TaskKernel> m_kernel;
    std::unique_ptr<MaterialManager> m_materials;
    std::unique_ptr<FontManager> m_fonts;
    std::unique_ptr<CPGameData> m_gameData;
    std::unique_ptr<ScriptManager> m_scripts;
    std::vector<CPLuaScript*> m_scriptTasks;
    std::vector<std::unique_ptr<InterfaceScreen>> m_screens;
};
