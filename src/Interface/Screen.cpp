/*
 * Loads an interface screen from its layout file and keeps its drawable state. Load reads three
 * header lines for script, texture and light. It then reads window, button, text and text-edit
 * blocks one at a time, charging each against a byte budget with Afford before anything of it is
 * made. Windows and buttons are quads that UpdateBuffers merges into the screen's single mesh,
 * while texts, edit boxes and cursors are child objects with their own meshes. Each screen joins
 * InterfaceList when constructed and leaves it when destroyed. The Growth functions estimate,
 * ahead of a change, how many bytes a new text, redraw, edit-box text or cursor would add.
 */
#include "Interface/Screen.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/GameData.h"
#include "Core/ScriptCommandSink.h"
#include "Core/StringUtil.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"
#include "Interface/FontManager.h"
#include "Interface/InterfaceCursor.h"
#include "Interface/InterfaceNumbers.h"
#include "Interface/Navigation.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Scene/ObjectTreeBytes.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptManager.h"

#include <algorithm>
#include <string_view>

namespace {

// Vertex indices are 16 bits: a mesh of more quads would wrap around.
constexpr size_t kMaxQuads = 16383;
// Cursor meshes use this fixed render layer, whatever layer the screen was loaded with.
constexpr int32_t kCursorLayer = 205;
// A hash-map entry's node and bucket beside its key and value.
constexpr size_t kMapEntryBytes = 32;
constexpr std::string_view kNamedCursorPrefix = "cursor_";
// What a layout's text item costs beside its sizes: its node's records, its map entries and the owners' pointers.
constexpr size_t kItemRecordBytes = 2048;
// An element's quad in the screen's mesh: four local and four world vertices and six indices.
constexpr size_t kElementQuadBytes = 8 * sizeof(MeshVertex) + 6 * sizeof(uint16_t);

/// The bytes a string keeps once it holds `size` characters at its exact size (Keep).
size_t StoredBytes(size_t size) { return std::max(size, std::string().capacity()); }

/// Stores `text` in `stored` at its exact size: a shorter text gives back what a longer one took.
void Keep(std::string& stored, const std::string& text)
{
    stored = text;
    stored.shrink_to_fit();
}

/// The bytes of the vertex and index arrays of a text object's mesh.
size_t MeshArrayBytes(const CountedPtr<CPGameObject>& object)
{
    // The result is 0 when the object is empty, has no render part, or its render part is not a
    // CPRenderObject.
    auto* mesh = object ? dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get()) : nullptr;
    if (!mesh)
        return 0;
    return (mesh->LocalVertices().capacity() + mesh->WorldVertices().capacity()) * sizeof(MeshVertex) +
           mesh->Indices().capacity() * sizeof(uint16_t);
}

/// What the change from `before` to `after` bytes adds; 0 for none.
size_t Growth(size_t before, size_t after) { return after > before ? after - before : 0; }

size_t TextQuadBytes(const std::string& font, const std::string& text)
{
    const FontManager* fonts = GetFontManager();
    // Without a font manager, texts are priced with no quad bytes.
    return fonts ? fonts->TextQuadBytes(font, text) : 0;
}

const std::string& Field(const std::vector<std::string>& fields, size_t index)
{
    static const std::string empty;
    // A missing field reads as one shared empty string, so callers may index past the end of short
    // lines.
    return index < fields.size() ? fields[index] : empty;
}

CountedPtr<CPMaterial> Material(int32_t layer, const std::string& effect, const std::string& texture)
{
    MaterialManager* materials = GetMaterialManager();
    // Without a material manager, the mesh is given an empty material.
    if (!materials)
        return {};
    return materials->GetMaterial(layer, effect, {texture});
}

} // namespace

std::vector<InterfaceScreen*>& InterfaceList()
{
    // The list holds raw pointers. The InterfaceScreen constructor adds each screen and its
    // destructor removes it.
    static std::vector<InterfaceScreen*> list;
    return list;
}

CPEditBox::CPEditBox(const InterfaceText& item, int32_t maxLength, const std::string& initial)
    : object(item.object), font(item.font), x(item.x), y(item.y), text(initial), maxLength(maxLength)
{
    if (FontManager* fonts = GetFontManager())
        fonts->BuildTextQuads(object, x, y, font, text + "_");
}

InterfaceScreen::InterfaceScreen() : CPInterface("Interface")
{
    // The screen owns its mesh through m_ownedMeshes; m_mesh and the render part only refer to it.
    auto mesh = std::make_unique<CPRenderObject>(this);
    m_mesh = mesh.get();
    m_ownedMeshes.push_back(std::move(mesh));
    SetKind(GameObjectKind::Mesh);
    SetRenderPart(CountedPtr<IPObject>(m_mesh));
    InterfaceList().push_back(this);
}

InterfaceScreen::~InterfaceScreen()
{
    auto& list = InterfaceList();
    // The screen leaves the list first, so a VisitScreens already running skips it from here on.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // References go before the objects they name; children before their meshes.
    SetCurrentElement({});
    for (const auto& element : m_elementList)
        AddElement(element->GetName(), {});
    m_cursor = nullptr;
    m_cursors.clear();
    m_texts.clear();
    m_editBoxes.clear();
    m_elementList.clear();
    m_buttonList.clear();
    SetRenderPart({});
    // The owned objects are reset newest first, the reverse of the order they were created in.
    for (auto it = m_ownedObjects.rbegin(); it != m_ownedObjects.rend(); ++it)
        it->reset();
    m_ownedObjects.clear();
    m_ownedWindows.clear();
    // The meshes go last, after the objects whose render parts named them.
    m_ownedMeshes.clear();
}

void InterfaceScreen::Load(const std::string& name, int32_t layer)
{
    m_screenName = name;
    m_layer = layer;
    // The budget counters restart for each load; m_loadRoom is not touched here.
    m_loadBytes = 0;
    m_loadCut = false;
    SetKind(GameObjectKind::Mesh);
    SetTransformChanged(true);

    // For example, the name "menu" reads Data\Interface\menu1024.int.
    const std::string path = "Data\\Interface\\" + name + "1024.int";
    DataFile file(path, kLayoutFileLimit);
    if (Failed(file.Load())) {
        LogError("Interface: %s cannot be read; the screen \"%s\" stays empty\n", Excerpt(path).c_str(),
                 Excerpt(name).c_str());
        // The mesh is still rebuilt, from whatever elements the screen already holds.
        UpdateBuffers();
        return;
    }
    TextReader reader(file.GetData(), file.GetLength());
    std::string scriptName, textureLine, lightLine;
    // The three header lines are read in fixed order: the script name, then the texture line
    // (name, width, height), then the light line.
    reader.ReadLine(scriptName);
    reader.ReadLine(textureLine);
    const int32_t textureLineNumber = reader.GetLineNumber();
    reader.ReadLine(lightLine);

    const std::vector<std::string> texture = SplitFields(textureLine, ",");
    m_texture = Field(texture, 0);
    const float textureWidth = static_cast<float>(ReadReal(Field(texture, 1)));
    const float textureHeight = static_cast<float>(ReadReal(Field(texture, 2)));
    // A zero size is only logged; the same sizes still go to every element's Load.
    if (textureWidth == 0 || textureHeight == 0)
        LogError("Interface: %s line %d gives its texture no size; its elements show no texture\n", path.c_str(),
                 textureLineNumber);

    const std::vector<std::string> light = SplitFields(lightLine, ",");
    // In the light line, field 1 is "on", fields 2-4 are the direction, 5-7 the colour and 8 the
    // shading choice; field 0 is not read.
    m_lightOn = Field(light, 1) == "on";
    // The light is zeroed first, so a light that is off stays fully cleared.
    m_light = D3DLIGHT9{};
    if (m_lightOn) {
        m_light.Type = D3DLIGHT_DIRECTIONAL;
        const float r = static_cast<float>(ReadReal(Field(light, 5)));
        const float g = static_cast<float>(ReadReal(Field(light, 6)));
        const float b = static_cast<float>(ReadReal(Field(light, 7)));
        m_light.Diffuse = {r, g, b, 0};
        m_light.Specular = {r, g, b, 0};
        m_light.Direction = {static_cast<float>(ReadReal(Field(light, 2))),
                             static_cast<float>(ReadReal(Field(light, 3))),
                             static_cast<float>(ReadReal(Field(light, 4)))};
        m_light.Range = 10000.0f;
    }
    // Only the exact word "smooth" selects interface2.fx; any other value, or none, gives
    // interface.fx.
    const std::string effect = Field(light, 8) == "smooth" ? "interface2.fx" : "interface.fx";
    // For example, layer 5 puts the screen's material on layer 205.
    m_mesh->SetMaterial(Material(SaturatingAdd(layer, 200), effect, m_texture));

    if (ScriptManager* scripts = GetScriptManager())
        SetScript(CountedPtr<IPRunnable>(scripts->GetScript(scriptName).Get()));

    std::string line;
    while (reader.ReadLine(line)) {
        // Keywords match in any case. The lines of a block are read separately and keep their
        // case.
        ToLower(line);
        if (line == "window" || line == "button") {
            // A block cut off by the end of the file ends the loading there.
            const bool button = line == "button";
            std::string block;
            std::string part;
            int lines = 0;
            // A button takes the next three lines and a window the next one. A "button" followed
            // by only two lines leaves lines at 2 and ends the loading.
            for (; lines < (button ? 3 : 1) && reader.ReadLine(part); ++lines)
                block += part + "\n";
            if (lines < (button ? 3 : 1))
                break;
            // The element, its name, its entry and its quad in the screen's mesh (whose arrays grow by doubling).
            const size_t bytes = sizeof(CPButton) + block.size() + 2 * kElementQuadBytes + kMapEntryBytes;
            // The cost is charged before the element exists, so a refused block creates nothing.
            if (!Afford(bytes, path, reader.GetLineNumber()))
                break;
            TextReader blockReader(block.data(), static_cast<int32_t>(block.size()));
            if (button) {
                auto element = std::make_unique<CPButton>(this);
                element->SetVisible(true);
                element->Load(blockReader, textureWidth, textureHeight);
                AddWindow(std::move(element), true);
            } else {
                // ReadWindow may turn the window into a cursor instead of an element.
                ReadWindow(blockReader, textureWidth, textureHeight);
            }
        } else if (line == "textedit" || line == "text") {
            const bool editBox = line == "textedit";
            std::string part;
            // A text keyword with no line after it ends the loading.
            if (!reader.ReadLine(part))
                break;
            TextReader blockReader(part.data(), static_cast<int32_t>(part.size()));
            // A refused budget ends the load as well, so no later item appears.
            if (!ReadText(blockReader, editBox, path, reader.GetLineNumber()))
                break;
        }
    }
    // The mesh is rebuilt once after loading, including when loading stopped early.
    UpdateBuffers();
}

bool InterfaceScreen::Afford(size_t bytes, const std::string& path, int32_t lineNumber)
{
    // The test is split in two so the sum cannot overflow. With room 1000, 900 used and 200 asked,
    // it fails because 900 > 1000 - 200.
    if (bytes <= m_loadRoom && m_loadBytes <= m_loadRoom - bytes) {
        m_loadBytes += bytes;
        return true;
    }
    m_loadCut = true;
    LogError("Interface: %s line %d: the screen would hold more than %zu KB; the items from there on are left out\n",
             Excerpt(path).c_str(), lineNumber, m_loadRoom >> 10);
    return false;
}

void InterfaceScreen::ReadWindow(TextReader& reader, float textureWidth, float textureHeight)
{
    auto window = std::make_unique<CPWindow>(this);
    window->SetVisible(true);
    window->Load(reader, textureWidth, textureHeight);
    // A cursor window is used only for its vertices and indices; it is destroyed at return and
    // never becomes an element.
    if (window->GetName() == "cursor") {
        MakeCursor(*window);
        return;
    }
    // "cursor_<name>" is a further cursor object that SelectCursor(<name>) makes the cursor: the race HUD's
    // ammunition kinds ("bullet", "rocket", ...), which the layout has no other way to give.
    if (window->GetName().starts_with(kNamedCursorPrefix) && window->GetName().size() > kNamedCursorPrefix.size()) {
        MakeNamedCursor(*window, window->GetName().substr(kNamedCursorPrefix.size()));
        return;
    }
    AddWindow(std::move(window), false);
}

CPWindow* InterfaceScreen::AddWindow(std::unique_ptr<CPWindow> window, bool button)
{
    CPWindow* element = window.get();
    // The screen owns the window, while the element map, the element list and, for a button, the
    // button list refer to the same object.
    m_ownedWindows.push_back(std::move(window));
    AddElement(element->GetName(), CountedPtr<CPInterfaceElement>(element));
    m_elementList.emplace_back(element);
    if (button)
        m_buttonList.emplace_back(element);
    return element;
}

CountedPtr<CPGameObject> InterfaceScreen::NewTextObject(const std::string& name)
{
    // m_ownedObjects and m_ownedMeshes own the new object and mesh. AddChild places the object in
    // the tree that Draw hands to the render block.
    auto object = std::make_unique<CPGameObject>(name);
    auto mesh = std::make_unique<CPRenderObject>(object.get());
    object->SetKind(GameObjectKind::Mesh);
    object->SetRenderPart(CountedPtr<IPObject>(mesh.get()));
    CountedPtr<CPGameObject> made(object.get());
    AddChild(made);
    m_ownedMeshes.push_back(std::move(mesh));
    m_ownedObjects.push_back(std::move(object));
    return made;
}

bool InterfaceScreen::ReadText(TextReader& reader, bool editBox, const std::string& path, int32_t lineNumber)
{
    std::string line;
    reader.ReadLine(line);
    // Only the first two space-separated fields are taken: the name and the comma-separated field
    // list.
    const std::vector<std::string> parts = SplitFields(line, " ", 2);
    const std::string& name = Field(parts, 0);
    const std::vector<std::string> fields = SplitFields(Field(parts, 1), ",");

    // The room for the item is asked for before anything of it is made.
    const std::string& font = Field(fields, editBox ? 2 : 0);
    const std::string& initial = Field(fields, 5);
    const std::string shown = editBox ? initial + "_" : GameText(Field(fields, 3));
    size_t bytes = sizeof(CPGameObject) + sizeof(CPRenderObject) + sizeof(InterfaceText) + kItemRecordBytes +
                   2 * name.size() + font.size() + shown.size() + TextQuadBytes(font, shown);
    if (editBox)
        bytes += sizeof(CPEditBox) + font.size() + initial.size();
    if (!Afford(bytes, path, lineNumber))
        return false;

    InterfaceText item;
    item.object = NewTextObject("text");
    // Texts sit half a pixel down and right, windows half a pixel up and left.
    const size_t xField = editBox ? 0 : 1;
    item.font = font;
    item.x = static_cast<float>(ReadReal(Field(fields, xField))) + 0.5f;
    item.y = static_cast<float>(ReadReal(Field(fields, xField + 1))) + 0.5f;
    // The anchor in field 4, when present, adjusts x and y after the half-pixel offset.
    if (fields.size() > 4)
        ApplyScreenAnchor(item.x, item.y, fields[4]);

    FontManager* fonts = GetFontManager();
    // A missing font is only logged; the item is still created and registered.
    if (fonts && !fonts->FindFont(item.font))
        LogError("Interface: %s line %d: the text \"%s\" names the font \"%s\", which is not loaded; it shows "
                 "nothing\n",
                 path.c_str(), lineNumber, Excerpt(name).c_str(), Excerpt(item.font).c_str());
    if (editBox) {
        // An edit box is registered both as an edit box and as a text under the same name; its
        // text entry keeps an empty text.
        m_editBoxes[name] = std::make_unique<CPEditBox>(item, ReadInteger(Field(fields, 3)), initial);
        m_texts[name] = item;
        if (fonts)
            fonts->BuildTextQuads(item.object, item.x, item.y, item.font, initial + "_");
    } else {
        // The item keeps what it shows, so that moving it (SetTextPosition) redraws the same text.
        item.text = shown;
        m_texts[name] = item;
        if (fonts)
            fonts->BuildTextQuads(item.object, item.x, item.y, item.font, item.text);
    }
    return true;
}

void InterfaceScreen::MakeCursor(const CPWindow& window)
{
    m_cursor = MakeNamedCursor(window, "cursor");
}

CountedPtr<CPGameObject> InterfaceScreen::MakeNamedCursor(const CPWindow& window, const std::string& name)
{
    CountedPtr<CPGameObject> cursor = NewTextObject("cursor");
    // The static_cast holds because NewTextObject always sets a CPRenderObject as the render part.
    auto* mesh = static_cast<CPRenderObject*>(cursor->GetRenderPart().Get());
    const auto& vertices = window.GetVertices();
    mesh->LocalVertices().assign(vertices.begin(), vertices.end());
    mesh->WorldVertices() = mesh->LocalVertices();
    const auto& indices = window.GetIndices();
    mesh->Indices().assign(indices.begin(), indices.end());
    // Width and height come from vertex 1's x and vertex 2's y, so the window's quad must have at
    // least three vertices laid out that way.
    const float w = vertices[1].position.x;
    const float h = vertices[2].position.y;
    cursor->SetBoundingVolume(BoundingVolume({w * 0.5f, h * 0.5f, 0}, {w * 0.5f, h * 0.5f, 0}));
    mesh->SetMaterial(Material(kCursorLayer, "interface.fx", m_texture));
    if (name != "cursor")
        cursor->SetVisible(false); // shown once selected
    // A later cursor with the same name replaces the map entry, while the earlier object stays a
    // child of the screen.
    m_cursors[name] = cursor;
    return cursor;
}

size_t InterfaceScreen::HeldBytes() const
{
    // The tree holds the screen's mesh and the text and cursor objects with their glyph quads.
    size_t bytes = ObjectTreeBytes(*this) + m_screenName.capacity() + m_texture.capacity();
    for (const auto& window : m_ownedWindows)
        bytes += static_cast<size_t>(window->ObjectSize()) + window->GetName().capacity();
    for (const auto& [name, item] : m_texts)
        bytes += sizeof(item) + name.capacity() + item.font.capacity() + item.text.capacity();
    for (const auto& [name, box] : m_editBoxes)
        bytes += sizeof(*box) + name.capacity() + box->font.capacity() + box->text.capacity();
    // SelectCursor keeps an empty entry for every unknown name it is given.
    for (const auto& [name, cursor] : m_cursors)
        bytes += sizeof(cursor) + name.capacity() + kMapEntryBytes;
    return bytes + m_cursorName.capacity();
}

size_t InterfaceScreen::TextGrowth(const std::string& name, const std::string& text) const
{
    const InterfaceText* item = FindText(name);
    if (!item)
        return 0;
    // Only an increase counts: a shorter text with smaller quads yields 0.
    return Growth(item->text.capacity() + MeshArrayBytes(item->object),
                  StoredBytes(text.size()) + TextQuadBytes(item->font, text));
}

size_t InterfaceScreen::RedrawGrowth(const std::string& name, const std::string& font, const std::string& text) const
{
    const InterfaceText* item = FindText(name);
    // A redraw keeps the stored text, so only the mesh arrays are compared.
    return item ? Growth(MeshArrayBytes(item->object), TextQuadBytes(font, text)) : 0;
}

size_t InterfaceScreen::EditBoxGrowth(const std::string& name, const std::string& text) const
{
    const CPEditBox* box = FindEditBox(name);
    if (!box)
        return 0;
    // The edit box draws its text with '_' appended, so its quads are priced for text + "_".
    return Growth(box->text.capacity() + MeshArrayBytes(box->object),
                  StoredBytes(text.size()) + TextQuadBytes(box->font, text + "_"));
}

size_t InterfaceScreen::CursorGrowth(const std::string& name) const
{
    // An unknown name costs the map entry that SelectCursor's operator[] would insert; a known
    // name costs no entry.
    const size_t entry = m_cursors.count(name) ? 0 : sizeof(CountedPtr<CPGameObject>) + StoredBytes(name.size()) +
                                                         kMapEntryBytes;
    return entry + Growth(m_cursorName.capacity(), StoredBytes(name.size()));
}

void InterfaceScreen::UpdateBuffers()
{
    std::vector<MeshVertex>& vertices = m_mesh->LocalVertices();
    std::vector<uint16_t>& indices = m_mesh->Indices();
    // The mesh is cleared and rebuilt from scratch on every call.
    vertices.clear();
    indices.clear();
    m_mesh->WorldVertices().clear();

    size_t visible = 0;
    for (const auto& element : m_elementList)
        visible += element->IsVisible();
    // The visible elements are counted before building, so too many leave the mesh empty rather
    // than half built; the error is logged once per screen.
    if (visible > kMaxQuads) {
        if (!m_tooManyLogged)
            LogError("Interface: the screen \"%s\" has too many elements to draw\n", Excerpt(m_screenName).c_str());
        m_tooManyLogged = true;
        return;
    }
    for (const auto& element : m_elementList) {
        if (!element->IsVisible())
            continue;
        // base is this element's first vertex. After two four-vertex quads, base is 8, and an
        // element index of 2 becomes 10.
        const auto base = static_cast<uint16_t>(vertices.size());
        for (MeshVertex vertex : element->GetVertices()) {
            vertex.position.x += element->GetX();
            vertex.position.y += element->GetY();
            vertices.push_back(vertex);
        }
        for (uint16_t index : element->GetIndices())
            indices.push_back(static_cast<uint16_t>(base + index));
    }
    // The world vertices are a copy of the local ones, already offset to screen positions.
    m_mesh->WorldVertices() = vertices;
}

void InterfaceScreen::Draw()
{
    CPRender* render = GetRender();
    if (!render)
        return;
    // The light is queued again on every draw while it is on.
    if (m_lightOn)
        render->QueueLight(m_light);
    // The whole object tree is queued, so text, edit-box and cursor children draw with the screen.
    if (CountedPtr<CPRenderBlock> block = render->GetRenderBlock())
        block->AddObjectTree(this);
}

void InterfaceScreen::Activate(int32_t priority)
{
    m_active = true;
    int32_t x = 0, y = 0;
    // Activation sends a global mouse move, so every screen, not only this one, refreshes its
    // hover state. Without a reader, the move goes to (0, 0).
    ReadInterfaceCursor(x, y);
    InterfacesMouseMove(static_cast<float>(x), static_cast<float>(y));
    CPGameObject::Activate(priority);
}

void InterfaceScreen::SilentActivate(int32_t priority)
{
    // SilentActivate activates the screen without reading the pointer or sending a mouse move.
    m_active = true;
    CPGameObject::Activate(priority);
}

void InterfaceScreen::Deactivate()
{
    // An inactive screen still records mouse moves, and its current window still gets MouseDown
    // and MouseUp.
    m_active = false;
    CPGameObject::Deactivate();
}

void InterfaceScreen::SendToScript(const char* command, const std::string& params)
{
    SendScriptCommand(GetScript(), command, params);
}

CPWindow* InterfaceScreen::FindWindow(const std::string& name) const
{
    // Null when the name is unknown or names an element that is not a CPWindow.
    return dynamic_cast<CPWindow*>(FindElement(name));
}

CPWindow* InterfaceScreen::CurrentWindow() const
{
    return dynamic_cast<CPWindow*>(GetCurrentElement());
}

const InterfaceText* InterfaceScreen::FindText(const std::string& name) const
{
    const auto found = m_texts.find(name);
    return found == m_texts.end() ? nullptr : &found->second;
}

CPEditBox* InterfaceScreen::FindEditBox(const std::string& name) const
{
    const auto found = m_editBoxes.find(name);
    return found == m_editBoxes.end() ? nullptr : found->second.get();
}

void InterfaceScreen::SelectCursor(const std::string& name)
{
    if (m_cursor)
        m_cursor->SetVisible(false);
    // operator[] inserts an empty entry for an unknown name, leaving m_cursor null, so no cursor
    // shows.
    m_cursor = m_cursors[name];
    // The name is stored at its exact size, matching the estimate in CursorGrowth.
    Keep(m_cursorName, name);
    if (m_cursor) {
        m_cursor->SetVisible(true);
        // The new cursor is placed at the last position MouseMove recorded.
        m_cursor->SetPosition({m_mouseX, m_mouseY, 0});
        m_cursor->UpdateTransform();
    }
}

void InterfaceScreen::ShowElement(const std::string& name, bool visible)
{
    // Unknown names are ignored. The mesh is not rebuilt here, so the change shows only after the
    // next UpdateBuffers.
    if (CPWindow* window = FindWindow(name))
        window->SetVisible(visible);
}

void InterfaceScreen::SetElementPosition(const std::string& name, float x, float y)
{
    // This behaves like ShowElement: the new position reaches the mesh only at the next
    // UpdateBuffers.
    if (CPWindow* window = FindWindow(name))
        window->SetPosition(x, y);
}

bool InterfaceScreen::GetElementPosition(const std::string& name, float& x, float& y) const
{
    const CPWindow* window = FindWindow(name);
    if (!window)
        return false;
    x = window->GetX();
    y = window->GetY();
    return true;
}

void InterfaceScreen::SetTextByName(const std::string& name, const std::string& text)
{
    const auto found = m_texts.find(name);
    if (found == m_texts.end())
        return;
    // The new text is stored, so a later SetTextPosition redraws it.
    Keep(found->second.text, text);
    if (FontManager* fonts = GetFontManager())
        fonts->BuildTextQuads(found->second.object, found->second.x, found->second.y, found->second.font, text);
}

bool InterfaceScreen::SetTextPosition(const std::string& name, float x, float y)
{
    const auto found = m_texts.find(name);
    // Unlike SetTextByName, this reports an unknown name by returning false.
    if (found == m_texts.end())
        return false;
    InterfaceText& item = found->second;
    item.x = x;
    item.y = y;
    if (FontManager* fonts = GetFontManager())
        fonts->BuildTextQuads(item.object, item.x, item.y, item.font, item.text);
    return true;
}
