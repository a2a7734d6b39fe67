#pragma once
// An interface screen: a game object whose windows and buttons are drawn together as one textured mesh, whose
// texts and edit boxes are child objects carrying glyph quads, with an optional mouse cursor and light. A ".int"
// layout file under Data\Interface describes it. Every screen stands in InterfaceList while it lives; the mouse
// and the menu keys reach the screens through the Interfaces... operations (Navigation.h).

#include "Core/Interface.h"
#include "Interface/Window.h"
#include "Platform/Gfx/GfxTypes.h"
#include "Script/ScriptHeldMemory.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CPRenderObject;

/// Bytes one screen may hold: a layout whose items would make more is read up to the item that would pass it
/// (logged), so that any layout the loader takes makes a screen that fits a script's share. It holds a screen of as
/// many elements as one mesh can draw.
constexpr size_t kScreenHeldLimit = kScriptHeldMemoryLimit / 2;

/// A text item: a "text" game object holding the glyph quads, its font and position, and the text last set.
struct InterfaceText {
    CountedPtr<CPGameObject> object;
    std::string font;
    float x = 0;
    float y = 0;
    std::string text;
};

/// A text item that takes typed characters (the typing is the scripts'); "_" stands for the caret.
class CPEditBox : public IPObject {
public:
    CPEditBox(const InterfaceText& item, int32_t maxLength, const std::string& text = {});
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPEditBox"; }

    CountedPtr<CPGameObject> object;
    std::string font;
    float x = 0;
    float y = 0;
    std::string text;
    int32_t maxLength = 0;
};

class InterfaceScreen : public CPInterface {
public:
    /// The game object is named "Interface"; the screen takes its layout's name when it loads.
    InterfaceScreen();
    ~InterfaceScreen() override;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPInterface - " + m_screenName; }
    const std::string& GetScreenName() const { return m_screenName; }

    /// Builds the screen from "Data\Interface\<name>1024.int"; its mesh goes to render layer layer + 200.
    /// A missing file leaves an empty screen (logged). Each item's room is asked for before it is made: the items
    /// from the first that would take the screen past the load room on are left out (logged).
    virtual void Load(const std::string& name, int32_t layer);
    /// The bytes the next Load may make the screen hold (kScreenHeldLimit unless set).
    void SetLoadRoom(size_t bytes) { m_loadRoom = bytes; }
    /// Whether the last Load left items out for want of room.
    bool LoadWasCut() const { return m_loadCut; }
    /// Hands the screen's objects to this frame's render block, with its light when that is on.
    virtual void Draw();
    /// Activates and replays the input task's cursor as a mouse move.
    void Activate(int32_t priority) override;
    /// Activates without the mouse move.
    virtual void SilentActivate(int32_t priority);
    void Deactivate() override;
    bool IsScreenActive() const { return m_active; }

    /// Rebuilds the mesh from the visible elements in list order.
    void UpdateBuffers();
    /// Bytes the screen keeps in memory: its elements, texts, edit boxes and meshes.
    size_t HeldBytes() const;
    /// Charges the account of what the engine holds for scripts with HeldBytes, until the screen goes: the script
    /// functions that make a screen or change its texts call it.
    void ChargeScriptHeld() { m_scriptHeld.Set(HeldBytes()); }
    /// What HeldBytes would grow by (0 when it would not) if the text item `name` were set to `text`
    /// (SetTextByName), redrawn in `font` with `text` (its stored font and text kept), if the edit box `name` were
    /// to hold `text`, or if the cursor `name` were selected: the script functions ask for it before the change.
    size_t TextGrowth(const std::string& name, const std::string& text) const;
    size_t RedrawGrowth(const std::string& name, const std::string& font, const std::string& text) const;
    size_t EditBoxGrowth(const std::string& name, const std::string& text) const;
    size_t CursorGrowth(const std::string& name) const;
    /// Queues a command on the screen's script (dropped without one).
    void SendToScript(const char* command, const std::string& params);

    // Navigation (Navigation.cpp).
    void MouseMove(float x, float y);
    void SelectAt(float x, float y);
    /// The current element (when it is one of the screen's) is left as the mouse leaves it and the screen has
    /// none; its look is drawn anew.
    void DropCurrentElement();
    void MenuRight();
    void MenuLeft();
    void MouseDown(int32_t button, float x, float y);
    void MouseUp(int32_t button, float x, float y);
    void EnterDown();
    void EnterUp();
    void SendMenu(const char* command);

    // Elements.
    void SelectCursor(const std::string& name);
    const std::string& GetCursorName() const { return m_cursorName; }
    void ShowElement(const std::string& name, bool visible);
    void SetElementPosition(const std::string& name, float x, float y);
    bool GetElementPosition(const std::string& name, float& x, float& y) const;
    void SetTextByName(const std::string& name, const std::string& text);
    /// Moves a text item and rebuilds its glyph quads with its current text; false when there is no such item.
    bool SetTextPosition(const std::string& name, float x, float y);
    CPWindow* FindWindow(const std::string& name) const;
    const std::vector<CountedPtr<CPWindow>>& Elements() const { return m_elementList; }
    const std::vector<CountedPtr<CPWindow>>& Buttons() const { return m_buttonList; }
    const InterfaceText* FindText(const std::string& name) const;
    CPEditBox* FindEditBox(const std::string& name) const;
    CPGameObject* GetCursorObject() const { return m_cursor.Get(); }
    CPRenderObject* GetMesh() const { return m_mesh; }
    bool IsLightOn() const { return m_lightOn; }
    const D3DLIGHT9& GetLight() const { return m_light; }
    float MouseX() const { return m_mouseX; }
    float MouseY() const { return m_mouseY; }

protected:
    /// Takes ownership of an element and files it as the screen's element (and button).
    CPWindow* AddWindow(std::unique_ptr<CPWindow> window, bool button);
    /// A new "text" mesh object, appended to the screen's children and deleted with the screen.
    CountedPtr<CPGameObject> NewTextObject(const std::string& name);
    CPWindow* CurrentWindow() const;

    float m_mouseX = 0;
    float m_mouseY = 0;
    std::string m_screenName = "Interface";
    std::string m_texture;
    int32_t m_layer = 0;

private:
    void ReadWindow(TextReader& reader, float textureWidth, float textureHeight);
    /// `path` and `lineNumber` place the item's line in the layout for messages.
    /// False, with nothing made, when the item does not fit in the load room.
    bool ReadText(TextReader& reader, bool editBox, const std::string& path, int32_t lineNumber);
    /// Takes `bytes` of the load room for the item at `lineNumber`; false (logged) when they do not fit.
    bool Afford(size_t bytes, const std::string& path, int32_t lineNumber);
    void MakeCursor(const CPWindow& window);
    /// A cursor object made from a window's quad, kept under `name` (hidden unless it is "cursor").
    CountedPtr<CPGameObject> MakeNamedCursor(const CPWindow& window, const std::string& name);
    bool Hover(float x, float y, bool dropWindows);

    CPRenderObject* m_mesh = nullptr;
    std::vector<CountedPtr<CPWindow>> m_elementList;
    std::vector<CountedPtr<CPWindow>> m_buttonList;
    std::unordered_map<std::string, std::unique_ptr<CPEditBox>> m_editBoxes;
    std::unordered_map<std::string, InterfaceText> m_texts;
    D3DLIGHT9 m_light{};
    bool m_lightOn = false;
    CountedPtr<CPGameObject> m_cursor;
    std::unordered_map<std::string, CountedPtr<CPGameObject>> m_cursors;
    bool m_active = false;
    std::string m_cursorName;

    std::vector<std::unique_ptr<CPWindow>> m_ownedWindows;
    std::vector<std::unique_ptr<CPGameObject>> m_ownedObjects;
    std::vector<std::unique_ptr<CPRenderObject>> m_ownedMeshes;
    bool m_tooManyLogged = false;
    size_t m_loadRoom = kScreenHeldLimit;
    size_t m_loadBytes = 0;
    bool m_loadCut = false;
    ScriptHeldShare m_scriptHeld;
};

/// Every screen that exists, in construction order (no references held).
std::vector<InterfaceScreen*>& InterfaceList();
