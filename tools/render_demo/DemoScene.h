#pragma once
// The demo scene, shared by render_demo (which draws it and writes the picture) and the frame benchmark (which
// times it). In screen pixels: a dark backdrop over the whole screen on layer 10 with its own 2D camera, a 5 x 5
// grid of textured boxes on layer 20 seen from straight above by a chase camera in fixed-view mode (its main
// camera on layer 16), and a blue panel from (16, 16) to (80, 48) on layer 205. With a video player, its texture
// slot "video" shows on a quad from (100, 16) to (164, 48) on layer 205.

#include <memory>
#include <vector>

class CPBaseCamera;
class CPCamera;
class CPRender;
class DemoGeometry;
class MaterialManager;
class VideoPlayer;

class DemoScene {
public:
    /// Builds the scene at the configured screen size on a started renderer; both must outlive the scene.
    DemoScene(CPRender& render, MaterialManager& materials);
    ~DemoScene();
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;

    /// Draws one frame; with a player, the video moves on a 30th of a second and shows on its quad.
    void DrawFrame(VideoPlayer* player = nullptr);

private:
    CPRender& m_render;
    std::unique_ptr<CPBaseCamera> m_backdropCamera;
    std::unique_ptr<DemoGeometry> m_backdrop, m_panel, m_screen;
    std::vector<std::unique_ptr<DemoGeometry>> m_boxes;
    std::unique_ptr<CPCamera> m_camera;
};
