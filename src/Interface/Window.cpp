/*
 * Turns layout lines into interface elements and drives them with the mouse. A window reads one
 * line into a single textured quad, placed on the real screen by an anchor or stretched from the
 * 1024x768 design screen. A button reads three such windows and draws the one matching its state.
 * Hover and leave events send notices to the "interface" script group, and a release inside an
 * element sends a "window" or "button" command to the owning screen's script. The mouse handlers
 * return whether the look changed, so the screen knows when to rebuild its mesh.
 */
#include "Interface/Window.h"

#include "Core/ConfigRegistry.h"
#include "Core/TextReader.h"
#include "Interface/InterfaceNumbers.h"
#include "Interface/Screen.h"
#include "Script/ScriptManager.h"

#include <cstdio>
#include <vector>

namespace {

void SendToInterfaceGroup(const char* command, const std::string& name)
{
    SendToScriptGroup("interface", command, name);
}

} // namespace

// Each branch keeps the design-screen distance from the named edge. For example, "rd" on a
// 1280-wide screen moves x=1000 to 1000-1024+1280=1256, which stays 24 pixels from the right edge.
// "lu" and unknown text match no branch, so the position is left unchanged.
void ApplyScreenAnchor(float& x, float& y, const std::string& anchor)
{
    const float width = static_cast<float>(Config::screenWidth);
    const float height = static_cast<float>(Config::screenHeight);
    if (anchor == "center") {
        x = x - 512 + width * 0.5f;
        y = y - 384 + height * 0.5f;
    } else if (anchor == "ld") {
        y = y - 768 + height;
    } else if (anchor == "ru") {
        x = x - 1024 + width;
    } else if (anchor == "rd") {
        x = x - 1024 + width;
        y = y - 768 + height;
    } else if (anchor == "cd") {
        x = x - 512 + width * 0.5f;
        y = y - 768 + height;
    } else if (anchor == "cu") {
        x = x - 512 + width * 0.5f;
    }
}

// The corners run top-left, top-right, bottom-right, bottom-left with y pointing down. The indices
// make the triangles 0-1-2 and 0-2-3. u, v, du and dv are already fractions of the texture.
void CPWindow::FillQuad(float w, float h, float u, float v, float du, float dv)
{
    const struct {
        float x, y, u, v;
    } corners[4] = {{0, 0, u, v}, {w, 0, u + du, v}, {w, h, u + du, v + dv}, {0, h, u, v + dv}};
    for (size_t i = 0; i < 4; ++i) {
        MeshVertex vertex;
        vertex.position = {corners[i].x, corners[i].y, 0};
        vertex.uv0 = {corners[i].u, corners[i].v};
        m_vertices[i] = vertex;
    }
    m_indices = {0, 1, 2, 0, 2, 3};
}

bool CPWindow::HitTest(float x, float y) const
{
    // Vertex 0 gives the left and top edges, vertex 1 the right edge and vertex 2 the bottom, all
    // offset by the position. That position already carries the half-pixel shift.
    return x >= m_x + m_vertices[0].position.x && x <= m_x + m_vertices[1].position.x &&
           y >= m_y + m_vertices[0].position.y && y <= m_y + m_vertices[2].position.y;
}

bool CPWindow::Setup(const std::string& name, float textureWidth, float textureHeight, float x, float y, float w,
                     float h, float u, float v, float du, float dv)
{
    m_name = name;
    // Quads sit half a pixel up and left so that their edges meet pixel edges.
    m_x = x - 0.5f;
    m_y = y - 0.5f;
    m_visible = true;
    // Texture pixels become fractions of the texture; for example, u=256 on a 512-wide texture
    // gives 0.5.
    FillQuad(w, h, u / textureWidth, v / textureHeight, du / textureWidth, dv / textureHeight);
    return true;
}

bool CPWindow::Load(TextReader& reader, float textureWidth, float textureHeight)
{
    std::string line;
    reader.ReadLine(line);
    // The name ends at the first space, and the rest splits into at most 10 comma fields. Missing
    // numbers stay 0, so a short line gives a zero-sized quad at the origin.
    const std::vector<std::string> parts = SplitFields(line, " ", 2);
    m_name = parts.empty() ? std::string() : parts[0];
    const std::vector<std::string> fields = SplitFields(parts.size() > 1 ? parts[1] : std::string(), ",", 10);
    float numbers[8] = {};
    for (size_t i = 0; i < 8 && i < fields.size(); ++i)
        numbers[i] = static_cast<float>(ReadReal(fields[i]));

    m_x = numbers[0] - 0.5f;
    m_y = numbers[1] - 0.5f;
    float w = numbers[2];
    float h = numbers[3];
    if (fields.size() > 8) {
        // Only the exact text "false" hides the element.
        m_visible = fields[8] != "false";
        if (fields.size() > 9) {
            if (fields[9] == "stretch") {
                // The factors are 1/1024 and about 1/768, so a width of 1024 becomes the full
                // screen width. Stretching scales only the size and leaves the position unchanged.
                w = static_cast<float>(Config::screenWidth) * w * 0.0009765625f;
                h = static_cast<float>(Config::screenHeight) * h * 0.0013020834f;
            } else {
                ApplyScreenAnchor(m_x, m_y, fields[9]);
            }
        }
    }
    FillQuad(w, h, numbers[4] / textureWidth, numbers[5] / textureHeight, numbers[6] / textureWidth,
             numbers[7] / textureHeight);
    return true;
}

void CPWindow::SetQuadSize(float w, float h)
{
    const Vector3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    for (size_t i = 0; i < 4; ++i)
        m_vertices[i].position = corners[i];
}

void CPWindow::SetFlareColor(uint32_t color)
{
    // The colour is written into every vertex, so it reaches the screen only at the next mesh
    // rebuild.
    m_flareColor = color;
    for (MeshVertex& vertex : m_vertices)
        vertex.diffuse = color;
}

bool CPWindow::MouseOver(float, float)
{
    SendToInterfaceGroup("mouse_window_over", m_name);
    // A plain window has one look, so it never asks for a redraw.
    return false;
}

bool CPWindow::MouseOut(float, float)
{
    SendToInterfaceGroup("mouse_window_out", m_name);
    return false;
}

bool CPWindow::MouseDown(int32_t, float, float)
{
    return false;
}

bool CPWindow::MouseUp(int32_t, float x, float y)
{
    // The command is only sent when the release lands inside the quad and an owner exists. The
    // parameters become, for example, "ok,12.50,40.00".
    if (HitTest(x, y) && m_owner) {
        char params[128]; // room for two floats of any size in %.2f
        std::snprintf(params, sizeof(params), ",%.2f,%.2f", x, y);
        m_owner->SendToScript("window", m_name + params);
    }
    return false;
}

CPButton::~CPButton() = default;

CPWindow* CPButton::StateWindow() const
{
    CPWindow* window = m_states[static_cast<size_t>(m_state)].get();
    // A state with no window falls back to the normal one, and that can also be null before Load.
    return window ? window : m_states[kNormal].get();
}

void CPButton::SetEnabled(bool enabled)
{
    // Any over or pressed look is dropped, and the owner rebuilds its mesh with the normal quad.
    m_state = kNormal;
    if (m_owner)
        m_owner->UpdateBuffers();
    m_enabled = enabled;
}

bool CPButton::HitTest(float x, float y) const
{
    // A button's own quad is never filled by Load, so hits are tested against the normal state's
    // quad.
    return m_states[kNormal] ? m_states[kNormal]->HitTest(x, y) : CPWindow::HitTest(x, y);
}

bool CPButton::Load(TextReader& reader, float textureWidth, float textureHeight)
{
    m_state = kNormal;
    // Three lines are read in order, and each state window has the same owner as the button.
    for (auto& window : m_states) {
        window = std::make_unique<CPWindow>(m_owner);
        window->Load(reader, textureWidth, textureHeight);
    }
    SetVisible(m_states[kNormal]->IsVisible());
    m_name = m_states[kNormal]->GetName();
    m_x = m_states[kNormal]->GetX();
    m_y = m_states[kNormal]->GetY();
    return true;
}

const std::array<MeshVertex, 4>& CPButton::GetVertices() const
{
    // The quad that is drawn is the current state's window, or the button's own arrays when no
    // state windows exist.
    const CPWindow* window = StateWindow();
    return window ? window->GetVertices() : m_vertices;
}

const std::array<uint16_t, 6>& CPButton::GetIndices() const
{
    const CPWindow* window = StateWindow();
    return window ? window->GetIndices() : m_indices;
}

void CPButton::SetVisible(bool visible)
{
    // Resetting to normal keeps a button that is hidden and shown again from coming back pressed
    // or highlighted.
    m_state = kNormal;
    m_visible = visible;
}

bool CPButton::MouseOver(float, float)
{
    m_state = kOver;
    SendToInterfaceGroup("mouse_button_over", m_name);
    return true;
}

bool CPButton::MouseOut(float, float)
{
    m_state = kNormal;
    SendToInterfaceGroup("mouse_button_out", m_name);
    return true;
}

bool CPButton::MouseDown(int32_t button, float, float)
{
    // Only button 0 changes the look; other buttons report no change.
    if (button != 0)
        return false;
    m_state = kPressed;
    return true;
}

bool CPButton::MouseUp(int32_t button, float x, float y)
{
    if (button != 0)
        return false;
    // A release outside the quad returns the button to normal without any command, so dragging
    // away from a button cancels the click.
    if (HitTest(x, y)) {
        m_state = kOver;
        if (m_owner)
            m_owner->SendToScript("button", m_name);
    } else {
        m_state = kNormal;
    }
    return true;
}
