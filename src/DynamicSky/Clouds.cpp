/*
 * Reads cloud layers and cloud types from text files through SkyFile, taking value lines in a
 * fixed order and, when one is missing, logging where the text ended and keeping what was already
 * stored. Each type's layers load their own files and are owned by m_layers, each paired with a
 * per-layer value. m_layerList holds the same layers as plain pointers for SetVisible and
 * Activate, which only set flags, fades and positions.
 */
#include "DynamicSky/Clouds.h"

#include "Base/Log.h"
#include "DynamicSky/SkyFile.h"

#include <algorithm>
#include <cmath>

void CloudLayer::Load(const std::string& name, float scale, float angle)
{
    m_scale = scale;
    m_angle = angle;
    const Matrix rz = MatrixRotationZ(angle);
    // Scales first, then turns about Z, so file coordinates are unscaled layer units; puff sizes
    // below are scaled the same way but not turned.
    auto place = [&](Vector3 p) { return Vec3TransformCoord(p * scale, rz); };

    SkyFile file;
    if (!file.Open(name))
        return;
    // Only logs; each caller returns straight after, so puffs already pushed stay, while the
    // bounds and closing values are left unset.
    auto shortText = [&](const char* where) {
        LogError("%s: the text ends in %s (line %d); %zu puffs kept\n", file.Path().c_str(), where, file.Line(),
                 m_puffs.size());
    };
    if (!file.Next())
        return shortText("the shape point count");
    const int32_t shapeCount = file.Int();
    std::vector<Vector3> shape;
    for (int32_t i = 0; i < shapeCount; ++i) {
        if (!file.Next())
            return shortText("the shape points");
        shape.push_back(place(file.Vec3()));
    }
    if (!file.Next())
        return shortText("the puff count");
    const int32_t puffCount = file.Int();
    // Both bounds start as default vectors, zero as the puff direction relies on, so the box
    // always includes the layer origin.
    Vector3 high, low;
    for (int32_t i = 0; i < puffCount; ++i) {
        CloudPuff puff;
        puff.layer = this;
        if (!file.Next())
            return shortText("a puff");
        puff.position = place(file.Vec3());
        if (!file.Next())
            return shortText("a puff");
        puff.value1 = file.Int(0);
        puff.value2 = file.Int(1);
        if (!file.Next())
            return shortText("a puff");
        puff.value3 = file.Float();
        if (!file.Next())
            return shortText("a puff");
        const int32_t shapeIndex = file.Int();
        if (!file.Next())
            return shortText("a puff");
        puff.size1 = file.Float(0) * scale;
        puff.size2 = file.Float(1) * scale;
        // A puff naming no shape point has no direction.
        if (shapeIndex >= 0 && static_cast<size_t>(shapeIndex) < shape.size())
            puff.direction = Vec3Normalize(puff.position - shape[static_cast<size_t>(shapeIndex)]);
        else
            LogError("%s: puff %d names shape point %d of %zu; it has no direction\n", file.Path().c_str(), i,
                     shapeIndex, shape.size());

        // Each puff widens the box by r on every axis: sizes 3 and 4 give r = 5, so a puff at (10,
        // 0, 0) raises high to (15, 5, 5) and lowers low to (0, -5, -5).
        const float r = std::sqrt(puff.size1 * puff.size1 + puff.size2 * puff.size2);
        high = Vec3Maximize(high, puff.position + Vector3{r, r, r});
        low = Vec3Minimize(low, puff.position - Vector3{r, r, r});
        m_puffs.push_back(puff);
    }
    // Uses the largest distance from the origin on each axis: high.z 5 and low.z -8 give z 8 and a
    // half height of 4.
    const float x = std::max(std::fabs(high.x), std::fabs(low.x));
    const float y = std::max(std::fabs(high.y), std::fabs(low.y));
    const float z = std::max(std::fabs(high.z), std::fabs(low.z));
    m_halfHeight = 0.5f * z;
    m_radius = std::max(x, y);

    // Eight closing lines, one value each, in this order: value2 before value1, then the two
    // colours' components.
    float* closing[8] = {&m_value2,    &m_value1,    &m_colour1.x, &m_colour1.y,
                         &m_colour1.z, &m_colour2.x, &m_colour2.y, &m_colour2.z};
    for (float* value : closing) {
        if (!file.Next())
            return shortText("the closing values");
        *value = file.Float();
    }
}

void CloudLayer::SetVisible(bool show, bool reset)
{
    m_hide = !show;
    m_show = show;
    if (reset) {
        m_fade1 = show ? 255.0f : 0.0f;
        m_fade2 = show ? 0.0f : 255.0f;
    }
    m_changed = true;
    m_refresh = true;
}

void CloudType::Load(const std::string& name)
{
    SkyFile file;
    if (!file.Open(name))
        return;
    auto shortText = [&] {
        LogError("%s: the text ends early (line %d); %zu layers kept\n", file.Path().c_str(), file.Line(),
                 m_layers.size());
    };
    if (!file.Next())
        return shortText();
    m_offset = file.Vec3();
    if (!file.Next())
        return shortText();
    m_value1 = file.Float();
    if (!file.Next())
        return shortText();
    m_value2 = file.Int();
    if (!file.Next())
        return shortText();
    m_vector = file.Vec3();
    if (!file.Next())
        return shortText();
    m_value3 = file.Float();
    if (!file.Next())
        return shortText();
    const int32_t count = file.Int();
    // Each layer takes five lines: its file name, local position, scale, angle and the value
    // paired with it in m_layers.
    for (int32_t i = 0; i < count; ++i) {
        if (!file.Next())
            return shortText();
        const std::string layerName = file.Text();
        if (!file.Next())
            return shortText();
        const Vector3 local = file.Vec3();
        if (!file.Next())
            return shortText();
        const float scale = file.Float();
        if (!file.Next())
            return shortText();
        const float angle = file.Float();
        if (!file.Next())
            return shortText();
        const float value = file.Float();
        // A layer whose own file cannot be read is still added, with no puffs; only a layer with
        // all five lines present is added.
        auto layer = std::make_unique<CloudLayer>();
        layer->Load(layerName, scale, angle);
        layer->m_worldPosition = local + m_offset;
        layer->m_localPosition = local;
        // The raw pointer stays valid while m_layers owns the layer: growing that vector moves the
        // unique_ptr, not the layer it points to.
        m_layerList.push_back(layer.get());
        m_layers.emplace_back(std::move(layer), value);
    }
}

void CloudType::SetVisible(bool show, bool reset)
{
    m_visible = show;
    m_leaving = !show;
    for (CloudLayer* layer : m_layerList)
        layer->SetVisible(show, reset);
}

void CloudType::Activate()
{
    m_pending = false;
    // Recomputed from m_offset so an offset changed since Load takes effect; then shown with
    // reset, so the fades restart.
    for (CloudLayer* layer : m_layerList)
        layer->m_worldPosition = layer->m_localPosition + m_offset;
    SetVisible(true, true);
}

VolumeCloud::VolumeCloud()
{
    LoadTexture("data\\textures\\cloud.tga");
    LoadEffect("data\\effects\\volume_cloud.fx");
}
