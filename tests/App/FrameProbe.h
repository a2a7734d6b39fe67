#pragma once
// A task that stands where the particle manager runs (after the scripts, before the renderer) in an in-process
// run of the application, and keeps the frame the OpenGL renderer drew in the pass before.

#include "Core/TaskKernel.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/Render.h"

#include <functional>
#include <string>
#include <vector>

class FrameProbe final : public IPRunnable {
public:
    void Update() override
    {
        ++passes;
        if (beforeRead)
            beforeRead(passes);
        CPRender* render = GetRender();
        auto* device = render && render->IsRunning() ? dynamic_cast<GlDevice*>(render->GetDevice()) : nullptr;
        std::vector<D3DCOLOR> pixels;
        if (device && device->ReadBackBuffer(pixels) && !pixels.empty()) {
            frame = std::move(pixels);
            width = static_cast<int>(render->PresentParameters().BackBufferWidth);
        }
    }
    int32_t TaskKind() const override { return 1; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPParticlesManager"; }

    std::function<void(int pass)> beforeRead; ///< called each pass (counted from 1) before the read-back
    int passes = 0;
    std::vector<D3DCOLOR> frame; ///< A8R8G8B8, top row first
    int width = 0;

    D3DCOLOR At(int x, int y) const { return frame[static_cast<size_t>(y) * width + x]; }
};
