#pragma once
// The elements of an interface screen: a window is one textured quad, a button a window with three looks (normal,
// under the mouse, pressed). Positions and sizes are pixels of the real screen, y down; layouts are written for a
// 1024x768 design screen and placed by anchors or stretching.

#include "Core/Interface.h"
#include "Render/MeshVertex.h"

#include <array>
#include <cstdint>
#include <string>

class InterfaceScreen;
class TextReader;

/// Moves a design-screen position so that it keeps its distance from the named edge or centre ("center", "lu",
/// "ld", "ru", "rd", "cd", "cu") of the real screen; any other text leaves it.
void ApplyScreenAnchor(float& x, float& y, const std::string& anchor);

class CPWindow : public CPInterfaceElement {
public:
    explicit CPWindow(InterfaceScreen* owner) : m_owner(owner) {}

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPWindow"; }

    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    /// Inside the quad, edges included; the flags are the caller's to test.
    virtual bool HitTest(float x, float y) const;
    /// A window without a layout line: the texture rectangle in texture pixels, visible, not anchored.
    virtual bool Setup(const std::string& name, float textureWidth, float textureHeight, float x, float y, float w,
                       float h, float u, float v, float du, float dv);
    /// Reads one layout line: name x,y,w,h,u,v,du,dv[,visible[,placement]].
    virtual bool Load(TextReader& reader, float textureWidth, float textureHeight);
    virtual const std::array<MeshVertex, 4>& GetVertices() const { return m_vertices; }
    virtual const std::array<uint16_t, 6>& GetIndices() const { return m_indices; }
    virtual void SetVisible(bool visible) { m_visible = visible; }

    /// The mouse operations report whether the element's look changed (the screen then rebuilds its mesh).
    virtual bool MouseOver(float x, float y);
    virtual bool MouseOut(float x, float y);
    virtual bool MouseDown(int32_t button, float x, float y);
    virtual bool MouseUp(int32_t button, float x, float y);
    void MouseOut(int32_t x, int32_t y) override { MouseOut(static_cast<float>(x), static_cast<float>(y)); }

    const std::string& GetName() const { return m_name; }
    bool IsVisible() const { return m_visible; }
    bool IsEnabled() const { return m_enabled; }
    bool IsUsable() const { return m_visible && m_enabled; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    void SetPosition(float x, float y) { m_x = x; m_y = y; }
    /// Makes the element's own quad w by h from its position; the texture coordinates stay. A button's own quad
    /// is not the one drawn (its state windows are).
    void SetQuadSize(float w, float h);
    InterfaceScreen* GetOwner() const { return m_owner; }
    /// The lens flare's sprite colour, written into the quad's diffuse colour.
    void SetFlareColor(uint32_t color);
    uint32_t GetFlareColor() const { return m_flareColor; }

protected:
    void FillQuad(float w, float h, float u, float v, float du, float dv);

    InterfaceScreen* m_owner;
    std::array<MeshVertex, 4> m_vertices{};
    std::array<uint16_t, 6> m_indices{0, 1, 2, 0, 2, 3};
    std::string m_name;
    bool m_visible = true;
    bool m_enabled = true;
    float m_x = 0;
    float m_y = 0;
    uint32_t m_flareColor = 0;
};

class CPButton : public CPWindow {
public:
    enum State : int32_t { kNormal = 0, kOver = 1, kPressed = 2 };

    explicit CPButton(InterfaceScreen* owner) : CPWindow(owner) {}
    ~CPButton() override;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPButton"; }

    void SetEnabled(bool enabled) override;
    bool HitTest(float x, float y) const override;
    /// Reads three layout lines: normal, over, pressed; the button takes its name and position from the first.
    bool Load(TextReader& reader, float textureWidth, float textureHeight) override;
    const std::array<MeshVertex, 4>& GetVertices() const override;
    const std::array<uint16_t, 6>& GetIndices() const override;
    void SetVisible(bool visible) override;
    bool MouseOver(float x, float y) override;
    bool MouseOut(float x, float y) override;
    bool MouseDown(int32_t button, float x, float y) override;
    bool MouseUp(int32_t button, float x, float y) override;
    using CPWindow::MouseOut;

    State GetState() const { return m_state; }

private:
    CPWindow* StateWindow() const;

    std::array<std::unique_ptr<CPWindow>, 3> m_states; ///< normal, over, pressed
    State m_state = kNormal;
};
