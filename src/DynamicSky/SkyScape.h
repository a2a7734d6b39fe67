#pragma once
// SkyScape: the level's sky. A dome coloured by a gradient of keys, sky states (times of day) with their sky bodies,
// the scene's ambient light, fog colour and sun light, and a weather cycle that picks weather entries at random and
// hands the clouds over to each entry's cloud type. The renderer draws it first in every frame of a level; it ends
// by clearing the depth buffer, so everything later lies in front of it. A file that breaks the sky's limits is
// refused like an unreadable one: that sky draws nothing and leaves the scene's lights alone.

#include "DynamicSky/Clouds.h"
#include "DynamicSky/SkyBody.h"
#include "DynamicSky/VertexObject.h"
#include "Render/RenderHooks.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SkyFile;

/// One sky state: the values shown at one time of day, and the change per second between states.
struct SkyState {
    std::vector<Vector3> keys;          ///< the dome gradient, 0-255, from the horizon up
    float duration = 0.0f;
    float rotation = 0.0f;              ///< radians about the dome centre
    float domeAlpha = 0.0f;
    std::vector<float> bodyPhases;      ///< radians
    std::vector<float> bodyScales;
    std::vector<int32_t> bodyEffects;
    std::vector<int32_t> bodyTextureSteps;
    Vector3 ambient, sun, spare1, spare2, fog;
    Vector3 fogValues;
    int32_t brighten = 0;
    int32_t weatherChannel = 0;         ///< 0-2: the component the overcast colours come from
};

class SkyScape : public VertexObject, public RenderSky {
public:
    /// A pick of the next weather entry gives up after this many rejected draws; the current entry stays.
    static constexpr int kMaxWeatherPicks = 64;
    /// The dome's segment count past which its geometry would not fit the vertex object.
    static constexpr int32_t kMaxSegments = 200;

    SkyScape();
    ~SkyScape() override;

    /// Reads "Data\Clouds\" + file, builds the dome and starts the first state and weather; then loads the
    /// light effect as the second effect, also for a file that could not be read or was refused.
    void Load(const std::string& file) override;
    /// One frame: colours, dome, ambient, bodies and sun light, depth clear, transitions, weather.
    void Render(float frameTime) override;
    void BeginTransition();
    void SwitchClouds();

    bool Loaded() const { return m_loaded; }
    const std::vector<SkyState>& States() const { return m_states; }
    const SkyState& Current() const { return m_current; }
    const SkyState& Rates() const { return m_rates; }
    int32_t StateIndex() const { return m_stateIndex; }
    int32_t KeyCount() const { return m_keyCount; }
    int32_t RowsPerKey() const { return m_rowsPerKey; }
    const std::vector<std::unique_ptr<SkyBody>>& Bodies() const { return m_bodies; }
    const std::map<std::string, std::unique_ptr<CloudType>>& CloudTypes() const { return m_cloudTypes; }
    const std::vector<CloudType*>& ActiveClouds() const { return m_activeClouds; }
    const WeatherList& Weather() const { return m_weatherList; }
    int32_t WeatherIndex() const { return m_weatherIndex; }
    float WeatherTimer() const { return m_weatherTimer; }
    float WeatherThreshold() const { return m_weatherThreshold; }
    float OverlayLevel() const { return m_level; }
    void SetOverlayLevel(float level) { m_level = level; }
    const WeatherEntry& ActiveWeather() const { return m_activeWeather; }
    float TimeScale() const { return m_timeScale; }

private:
    struct Parsed;
    bool Parse(SkyFile& file, Parsed& parsed);
    void Start();
    void BuildDome(float radius, float heightScale, int32_t segments, const Vector3& centre);
    void ColourDome(const std::vector<Vector3>& keys);
    void SetWeather(int32_t index);
    void PickWeather();
    float Display(float current, float weather, float level) const;
    Vector3 Display(const Vector3& current, const Vector3& weather, float level) const;

    bool m_loaded = false;
    float m_radius = 0.0f;
    int32_t m_segments = 0;
    float m_heightScale = 0.0f;
    Vector3 m_centre;
    std::vector<SkyState> m_states;
    int32_t m_keyCount = 0;
    int32_t m_rowsPerKey = 0;
    SkyState m_rates;
    SkyState m_current;
    SkyState m_weather;
    int32_t m_stateIndex = 0;
    float m_elapsed = 0.0f;
    float m_timeScale = 4.0f;
    std::vector<std::unique_ptr<SkyBody>> m_bodies;
    std::map<std::string, std::unique_ptr<CloudType>> m_cloudTypes;
    WeatherList m_weatherList;
    WeatherEntry m_activeWeather;
    float m_weatherTimer = 0.0f;
    float m_weatherThreshold = 0.0f;
    int32_t m_weatherIndex = 0;
    float m_level = 0.0f;
    bool m_fadingIn = false;
    std::vector<CloudType*> m_activeClouds;
    std::unique_ptr<VolumeCloud> m_volumeCloud;
};

/// Makes the renderer's sky a SkyScape (assigns the hook; installing twice changes nothing).
void InstallDynamicSky();
