#pragma once
// The sky's clouds as data: a cloud type is a set of cloud layers, a layer a cloud of puffs laid around a shape.
// The sky loads every type its file names and, as the weather changes, flags which type is shown and which is
// leaving. Nothing draws or moves the clouds; the VolumeCloud holds the cloud texture and effect for a renderer.

#include "Core/Math.h"
#include "DynamicSky/VertexObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CloudLayer;

struct CloudPuff {
    Vector3 position;          ///< layer space, scaled and turned
    int32_t value1 = 0, value2 = 0;
    float value3 = 0.0f;
    Vector3 direction;         ///< from its shape point to the puff, unit length (zero for no direction)
    float size1 = 0.0f, size2 = 0.0f;
    CloudLayer* layer = nullptr;
};

class CloudLayer {
public:
    virtual ~CloudLayer() = default;
    /// Stores scale and angle and reads the layer file from the Clouds folder; an unreadable file leaves the
    /// defaults, a short one keeps the puffs read before its end (logged).
    void Load(const std::string& name, float scale, float angle);
    /// Show (or hide) flags; `reset` also restarts the fade values.
    void SetVisible(bool show, bool reset);

    std::vector<CloudPuff> m_puffs;
    float m_fade1 = 0.0f;
    float m_fade2 = 255.0f;
    bool m_hide = false;
    bool m_show = false;
    float m_value1 = 20.0f;
    float m_value2 = 20.0f;
    Vector3 m_colour1{128, 128, 128};
    Vector3 m_colour2{128, 128, 128};
    float m_halfHeight = 0.0f;
    float m_radius = 0.0f;
    Vector3 m_worldPosition;
    bool m_changed = false;
    float m_scale = 1.0f;
    float m_angle = 0.0f;      ///< radians about Z
    Vector3 m_localPosition;
    bool m_refresh = false;
};

class CloudType {
public:
    virtual ~CloudType() = default;
    /// Reads the type file and its layers from the Clouds folder; an unreadable file leaves the type empty.
    void Load(const std::string& name);
    /// visible = show, leaving = not show, and the same flags on every layer.
    void SetVisible(bool show, bool reset);
    /// Becomes the sky's current type: pending cleared, layers placed at their local position plus the offset,
    /// shown with reset.
    void Activate();

    std::vector<std::pair<std::unique_ptr<CloudLayer>, float>> m_layers;
    std::vector<CloudLayer*> m_layerList;
    Vector3 m_offset;
    float m_value1 = 0.0f;
    int32_t m_value2 = 0;
    Vector3 m_vector;
    float m_value3 = 0.0f;
    bool m_visible = false;
    bool m_leaving = false;
    bool m_pending = true;
};

class VolumeCloud : public VertexObject {
public:
    /// Loads the cloud texture and the volume-cloud effect.
    VolumeCloud();

    std::map<std::string, int32_t> m_entries;
    bool m_flag = false;
};
