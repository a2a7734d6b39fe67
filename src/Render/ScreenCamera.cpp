#include "Core/ConfigRegistry.h"
#include "Render/PerspectiveCamera.h"
#include "Render/Render.h"

void CPRender::AttachScreenCamera()
{
    // Interface quads are placed in screen pixels, y down; the view matrix carries the whole mapping and the
    // projection stays identity.
    auto camera = std::make_unique<CPBaseCamera>();
    camera->SetViewMatrix(MatrixOrthoOffCenterLH(0, float(Config::screenWidth), float(Config::screenHeight), 0, 0, 1));
    SetLayerCamera(kScreenLayer, camera.get());
    // The layer has let go of the old camera, so deleting it now leaves nothing pointing at it. Every call stays
    // one more use of the layer, as a reset and each level load call this again.
    m_screenCamera = std::move(camera);
}
