#include "Core/ConfigRegistry.h"
#include "Render/Render.h"

#include <cmath>

void CPRender::SetBlurCenter(float v)
{
    // Without the setting the grid was never built and its positions are all zero.
    if (Config::blur == 0 || std::isnan(v))
        return;
    const Vector2 centre{float(Config::screenWidth) / 2, (v + 1) * float(Config::screenHeight) / 2};
    for (size_t i = 0; i < m_blurVertices.size(); ++i)
        m_blurDirections[i] = Vec2Normalize(Vector2{m_blurVertices[i].x, m_blurVertices[i].y} - centre);
}
