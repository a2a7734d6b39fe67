#pragma once
// The input task's test bench: a fake device source, scripts "main", "listener" (group "action_listener") and
// "ui" (group "interface") whose queued commands are read back in order, and an interface sink that records its
// calls in the same log, so that the order of commands and interface calls can be checked.

#include "Input/InterfaceInputSink.h"
#include "Platform/Input/InputSource.h"
#include "Script/ScriptManager.h"
#include "Script/ScriptTestSupport.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/// The devices as a test sets them; the task reads them at its next pass.
struct FakeDevices {
    KeyStates keys = {};
    MouseState mouse;      ///< motion, wheel and position are taken by the next read
    bool acquired = false;
    bool relative = false; ///< the motion the task asked for
};

class FakeInputSource final : public InputSource {
public:
    explicit FakeInputSource(std::shared_ptr<FakeDevices> devices) : m_devices(std::move(devices)) {}
    void SetAcquired(bool acquired) override { m_devices->acquired = acquired; }
    void SetRelativeMotion(bool relative) override { m_devices->relative = relative; }
    MouseState ReadMouse() override
    {
        MouseState state = m_devices->mouse;
        m_devices->mouse.dx = m_devices->mouse.dy = m_devices->mouse.wheel = 0;
        m_devices->mouse.positioned = false;
        return state;
    }
    void ReadKeyboard(KeyStates& keys) override { keys = m_devices->keys; }

private:
    std::shared_ptr<FakeDevices> m_devices;
};

class InputTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        m_folder.Write("Data/Scripts/list.dat", "main t_system\nlistener t_system action_listener\n"
                                                "ui t_interface interface\n");
        for (const char* name : {"main", "listener", "ui"})
            m_folder.Write(std::string("Data/Scripts/") + name + ".lua", "");
        GetPathResolver().ClearCache();
        m_manager = std::make_unique<ScriptManager>();
        EXPECT_TRUE(m_manager->LoadList());
        for (const char* name : {"main", "listener", "ui"}) {
            m_scripts.push_back(m_manager->GetScript(name).Get());
            EXPECT_TRUE(m_kernel->AddTask(m_scripts.back()));
        }
        SetInterfaceInputSink(&m_sink);
    }

    void TearDown() override
    {
        SetInterfaceInputSink(nullptr);
        m_manager.reset();
        m_kernel.reset();
        for (CPLuaScript* script : m_scripts)
            Own(script);
        ScriptTest::TearDown();
    }

    /// The commands queued since the last look, as "script:command(params)", then the sink's calls in order.
    std::string Log()
    {
        Drain();
        std::string log = m_log;
        m_log.clear();
        return log;
    }

    void Drain()
    {
        for (CPLuaScript* script : m_scripts) {
            while (script->NextCommand()) {
                const ScriptCommand* command = script->GetCurrentCommand();
                std::string params;
                for (const std::string& param : command->params)
                    params += (params.empty() ? "" : ",") + param;
                m_log += script->GetName() + ":" + command->name + "(" + params + ") ";
            }
        }
    }

    class RecordingSink final : public InterfaceInputSink {
    public:
        explicit RecordingSink(InputTest& test) : m_test(test) {}
        void MouseMove(float x, float y) override { Record("MouseMove", -1, x, y); }
        void MouseDown(int32_t button, float x, float y) override { Record("MouseDown", button, x, y); }
        void MouseUp(int32_t button, float x, float y) override { Record("MouseUp", button, x, y); }
        void EnterDown() override { Record("EnterDown"); }
        void EnterUp() override { Record("EnterUp"); }
        void SendMenuDown() override { Record("SendMenuDown"); }
        void SendMenuUp() override { Record("SendMenuUp"); }
        void SendMenuLeft() override { Record("SendMenuLeft"); }
        void SendMenuRight() override { Record("SendMenuRight"); }

    private:
        void Record(const char* call, int button = -1, float x = 0, float y = 0)
        {
            m_test.Drain();
            char text[96];
            if (button >= 0)
                std::snprintf(text, sizeof(text), "%s(%d,%g,%g) ", call, button, x, y);
            else if (std::string(call) == "MouseMove")
                std::snprintf(text, sizeof(text), "%s(%g,%g) ", call, x, y);
            else
                std::snprintf(text, sizeof(text), "%s ", call);
            m_test.m_log += text;
        }
        InputTest& m_test;
    };

    std::unique_ptr<ScriptManager> m_manager;
    std::vector<CPLuaScript*> m_scripts;
    RecordingSink m_sink{*this};
    std::string m_log;
};
