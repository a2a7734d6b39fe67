#pragma once
// SkyBody: a textured quad (the sun, a moon) on a circular orbit around the dome's centre, turned to face the
// centre; the sky sets its phase and scale every frame. WeatherList: the weather entries the sky's weather cycle
// picks from, each with its timing, its cloud type and whether it is overcast.

#include "DynamicSky/VertexObject.h"

#include <cstdint>
#include <string>
#include <vector>

class SkyFile;

class SkyBody : public VertexObject {
public:
    /// The orbit axis (normalised) and the rotation that turns +Z onto it.
    void SetOrbitAxis(const Vector3& axis);
    void SetOrbit(float radius, float baseAngle)
    {
        m_radius = radius;
        m_baseAngle = baseAngle;
    }
    void SetEffectNames(const std::string& first, const std::string& second);
    void AddTexture(const std::string& name) { m_textures.push_back(name); }
    /// The quad of half size `halfSize`, its texture at the current index and the second effect name.
    void Build(float halfSize);
    /// Loads effect 0 (first name) or 1 (second); any other choice keeps the effect.
    void SelectEffect(int32_t choice);
    /// The next texture, wrapping; nothing without textures.
    void NextTexture();
    /// Every quad vertex's diffuse colour becomes alpha and the colour (0, 0, 20).
    void SetVertexAlpha(uint32_t alpha);
    void SetPhase(float phase) { m_phase = phase; }
    void SetScale(float scale) { m_scale = scale; }
    /// The position on the orbit for the current phase (what Draw places the quad at).
    Vector3 OrbitPosition() const;
    /// Places and turns the quad for the current phase and scale, uploads it and draws it.
    HRESULT Draw(float frameTime);

    const Vector3& Position() const { return m_position; }
    int32_t TextureIndex() const { return m_textureIndex; }
    int32_t EffectChoice() const { return m_effectChoice; }

private:
    Vector3 m_axis{0, 0, 1};
    Vector3 m_position;
    float m_radius = 0.0f;
    std::string m_effectNames[2];
    int32_t m_effectChoice = 1;
    float m_baseAngle = 0.0f;
    float m_phase = 0.0f;
    float m_scale = 1.0f;
    std::vector<std::string> m_textures;
    int32_t m_textureIndex = 0;
    Matrix m_baseRotation = MatrixIdentity();
};

struct WeatherEntry {
    float fadeTime = 0.0f;      ///< seconds of the overcast fade
    float duration = 0.0f;      ///< mean lifetime, seconds
    float variation = 0.0f;     ///< the lifetime varies by +- duration x variation
    std::string cloudType;      ///< a cloud-type file name as the skyscape lists it
    int32_t value1 = 0, value2 = 0;
    float value3 = 0.0f, value4 = 0.0f;
    int32_t value5 = 0;
    float value6 = 0.0f;
    int32_t value7 = 0, value8 = 0;
    int32_t overcast = 0;       ///< nonzero: the sky derives the overcast colours
    float probability = 0.0f;   ///< chance a random pick of this entry is accepted
    int32_t value9 = 0;
};

class WeatherList {
public:
    virtual ~WeatherList() = default;
    /// Reads the list from the Clouds folder; an unreadable file leaves it empty, a short one keeps the whole
    /// entries read before its end (logged).
    void Load(const std::string& name);
    std::vector<WeatherEntry> m_entries;
};
