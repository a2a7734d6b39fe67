#pragma once
// The interface test bench (fonts, screens, scripts "ui" and "menu") with a Lua state that holds every script
// table, for the game's script functions that act on screens. The chunk's global `screen` is the handle of the
// screen given to UseScreen.

#include "Interface/InterfaceTestSupport.h"

#include "App/ScriptTables.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptFunctions.h"

#include "LuaChunks.h"

#include <lua.hpp>

class GameInterfaceTest : public InterfaceTest {
protected:
    void SetUp() override
    {
        InterfaceTest::SetUp();
        Write("Data/Fonts/fonts.dat", "small\t2\n");
        Write("Data/Fonts/small.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\nA\t10\nB\t10\n_\t8\n");
        m_fonts->LoadFonts();
        InstallScriptTables();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterScriptFunctions(L);
    }
    void TearDown() override
    {
        lua_close(L);
        InterfaceTest::TearDown();
    }

    void UseScreen(InterfaceScreen* screen)
    {
        PushObject(L, screen);
        lua_setglobal(L, "screen");
    }
    /// Runs a chunk; "" or the interpreter's error text.
    std::string Run(const std::string& code) { return luatest::Run(L, code); }
    /// A global's value after a chunk, as text ("nil" for nil, "true"/"false" for flags).
    std::string Global(const char* name) { return luatest::Global(L, name); }
    /// Glyph quads an object's mesh holds.
    static size_t Quads(const CountedPtr<CPGameObject>& object)
    {
        return static_cast<CPRenderObject*>(object->GetRenderPart().Get())->LocalVertices().size() / 4;
    }
    static float FirstX(const CountedPtr<CPGameObject>& object)
    {
        const auto& vertices = static_cast<CPRenderObject*>(object->GetRenderPart().Get())->LocalVertices();
        return vertices.empty() ? -1.0f : vertices[0].position.x;
    }

    lua_State* L = nullptr;
};
