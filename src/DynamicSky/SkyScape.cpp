/*
 * Reads a sky description into a temporary Parsed record, and Load commits it only when every
 * field passes: the dome mesh, texture, effect, states, orbiting bodies, cloud types and weather
 * list. BeginTransition turns the current state and the next one into change rates held in
 * m_rates. Each Render frame blends the shown values towards the weather entry's overcast colours
 * by the overlay level, recolours and rotates the dome, and sets fog, ambient and sun light. It
 * then draws the bodies, clears depth, and advances the state cycle and the weather timer.
 * PickWeather and SwitchClouds change the active weather entry and hand the visible clouds from
 * the old cloud type to the new one. Start must run after the states and the weather list are
 * loaded, because it sizes m_rates from the first state.
 */
#include "DynamicSky/SkyScape.h"

#include "Base/Log.h"
#include "Core/Random.h"
#include "DynamicSky/SkyFile.h"
#include "DynamicSky/SkyLighting.h"
#include "Render/LevelLight.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr uint32_t kDomeColour = 0x80FFFFFFu;
// The most a dome vertex brightens towards the sun, in colour units; ColourDome adds it to each
// colour component.
constexpr float kHighlight = 56.0f;
constexpr const char* kLightEffect = "data/effects/skyscape_light.fx";

// NaN fails the v > 0 test and so becomes 0; for example -3 gives 0, 300 gives 255 and 12.5 stays
// 12.5.
float Clamp255(float v)
{
    return v > 0.0f ? std::min(v, 255.0f) : 0.0f;
}

Vector3 Clamp255(Vector3 v)
{
    return {Clamp255(v.x), Clamp255(v.y), Clamp255(v.z)};
}

// Truncates after clamping, so 254.9 gives 254 and any negative or NaN input gives 0; the result
// always fits one colour byte.
uint32_t Byte(float v)
{
    return static_cast<uint32_t>(Clamp255(v));
}

// The change per second towards the next state; a zero or non-finite duration would make it infinite or NaN.
float Rate(float to, float from, float duration)
{
    // Going from 10 to 40 over 6 s gives 5 per second; going from 10 to 10 over 0 s gives NaN,
    // which is returned as 0.
    const float rate = (to - from) / duration;
    return std::isfinite(rate) ? rate : 0.0f;
}

Vector3 Rate(Vector3 to, Vector3 from, float duration)
{
    return {Rate(to.x, from.x, duration), Rate(to.y, from.y, duration), Rate(to.z, from.z, duration)};
}

// The overcast variant of a colour: grey-blue from the one component the weather channel selects.
Vector3 Overcast(Vector3 colour, int32_t channel)
{
    // Channel 0 takes x, 1 takes y and any other value takes z. For example, colour (100, 150,
    // 200) with channel 1 gives f = 150, grey = 130 and the result (130, 130, 150); an f below 20
    // gives grey 0.
    const float f = channel == 0 ? colour.x : channel == 1 ? colour.y : colour.z;
    const float grey = std::max(f - 20.0f, 0.0f);
    return {grey, grey, f};
}

int32_t SaturatedInt(double value)
{
    // NaN and anything at or below the int32 minimum land here. NaN is not above 0, so it maps to
    // the minimum, as does -1e12. The next test maps 3e9 to the maximum, so the final cast only
    // sees values inside the range.
    if (!(value > std::numeric_limits<int32_t>::min()))
        return value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace

// Holds everything Parse reads, so a refused or short file leaves the sky's members untouched;
// Load copies or moves these values only after Parse returns true.
struct SkyScape::Parsed {
    float timeScale = 0.0f;
    int32_t start = 0;
    float radius = 0.0f, heightScale = 0.0f;
    int32_t segments = 0;
    Vector3 centre;
    std::string texture, effect;
    int32_t keyCount = 0, rowsPerKey = 0;
    std::string bodyEffects[2];
    std::string weatherName;
    std::vector<SkyState> states;
    // One orbiting body as read from the file; its textures are added to the SkyBody in file
    // order, and halfSize is passed to that body's Build.
    struct Body {
        Vector3 axis;
        float halfSize = 0.0f, radius = 0.0f, baseAngle = 0.0f;
        std::vector<std::string> textures;
    };
    std::vector<Body> bodies;
    std::vector<std::string> cloudNames;
};

SkyScape::SkyScape() : m_volumeCloud(std::make_unique<VolumeCloud>()) {}

SkyScape::~SkyScape() = default;

bool SkyScape::Parse(SkyFile& file, Parsed& p)
{
    // Every failure goes through this helper, which logs the file path and current line and yields
    // false, so Parse stops at the first problem and the caller commits nothing.
    auto refuse = [&](const char* what) {
        LogError("%s line %d: %s; the sky is not drawn\n", file.Path().c_str(), file.Line(), what);
        return false;
    };
    auto next = [&] { return file.Next(); };
    const char* const kShort = "the text ends before the sky does";

    // The header fields come in a fixed order, one per entry: time scale, start state, radius,
    // height scale, segments, centre, texture, effect, key count, state count, body count, two
    // body effect names, cloud type count and weather list name.
    if (!next())
        return refuse(kShort);
    p.timeScale = file.Float();
    if (!next())
        return refuse(kShort);
    p.start = file.Int();
    if (!next())
        return refuse(kShort);
    p.radius = file.Float();
    if (!next())
        return refuse(kShort);
    p.heightScale = file.Float();
    if (!next())
        return refuse(kShort);
    p.segments = file.Int();
    // Segment counts above kMaxSegments are refused here; zero or negative counts fail the rows
    // test below, because they give a quotient below 1.
    if (p.segments > kMaxSegments)
        return refuse("more dome segments than the sky's geometry holds (200)");
    if (!next())
        return refuse(kShort);
    p.centre = file.Vec3();
    if (!next())
        return refuse(kShort);
    p.texture = file.Text();
    if (!next())
        return refuse(kShort);
    p.effect = file.Text();
    if (!next())
        return refuse(kShort);
    p.keyCount = file.Int();
    if (p.keyCount < 2)
        return refuse("a state needs at least 2 colour keys");
    // The dome has segments / 4 + 1 rows, and the keys share them in bands; for example 48
    // segments and 4 keys give 48 / 12 = 4 rows per key. A key count of at least 2 keeps the
    // divisor at 4 or more, and the 64-bit arithmetic keeps 4 x keyCount from overflowing.
    const int64_t rows = static_cast<int64_t>(p.segments) / (4 * static_cast<int64_t>(p.keyCount) - 4);
    if (rows < 1)
        return refuse("too few dome segments for the colour keys (no row per key)");
    p.rowsPerKey = static_cast<int32_t>(rows);
    if (!next())
        return refuse(kShort);
    const int32_t stateCount = file.Int();
    if (stateCount < 1)
        return refuse("the sky has no state");
    if (!next())
        return refuse(kShort);
    const int32_t bodyCount = file.Int();
    if (bodyCount < 0)
        return refuse("a negative sky body count");
    if (!next())
        return refuse(kShort);
    p.bodyEffects[0] = file.Text();
    if (!next())
        return refuse(kShort);
    p.bodyEffects[1] = file.Text();
    if (!next())
        return refuse(kShort);
    const int32_t cloudCount = file.Int();
    if (cloudCount < 0)
        return refuse("a negative cloud type count");
    if (!next())
        return refuse(kShort);
    p.weatherName = file.Text();

    // Each state lists its duration, dome alpha, rotation in degrees, weather channel, keyCount
    // gradient colours, five colours, three fog values and the brighten flag, then four values per
    // body. Each per-body list therefore holds exactly bodyCount entries, which BeginTransition
    // and Render index by body.
    for (int32_t s = 0; s < stateCount; ++s) {
        SkyState state;
        if (!next())
            return refuse(kShort);
        state.duration = file.Float();
        if (!next())
            return refuse(kShort);
        state.domeAlpha = file.Float();
        if (!next())
            return refuse(kShort);
        state.rotation = file.Float() * kRadiansPerDegree;
        if (!next())
            return refuse(kShort);
        const int32_t channel = file.Int();
        if (channel < 1 || channel > 3)
            return refuse("a weather channel outside 1-3");
        // The file counts channels from 1; they are stored as 0-2 for Overcast.
        state.weatherChannel = channel - 1;
        for (int32_t k = 0; k < p.keyCount; ++k) {
            if (!next())
                return refuse(kShort);
            state.keys.push_back(file.Vec3());
        }
        // The file gives these colours in the order sun, ambient, spare2, spare1, fog, which
        // differs from their declaration order in SkyState.
        Vector3* colours[5] = {&state.sun, &state.ambient, &state.spare2, &state.spare1, &state.fog};
        for (Vector3* colour : colours) {
            if (!next())
                return refuse(kShort);
            *colour = file.Vec3();
        }
        float* fogValues[3] = {&state.fogValues.x, &state.fogValues.y, &state.fogValues.z};
        for (float* value : fogValues) {
            if (!next())
                return refuse(kShort);
            *value = file.Float();
        }
        if (!next())
            return refuse(kShort);
        state.brighten = file.Int();
        // Any non-zero flag doubles the sun and ambient colours as read, so a sun of (120, 110,
        // 90) becomes (240, 220, 180); Render clamps its working copy to 255 each frame.
        if (state.brighten != 0) {
            state.sun *= 2.0f;
            state.ambient *= 2.0f;
        }
        for (int32_t b = 0; b < bodyCount; ++b) {
            if (!next())
                return refuse(kShort);
            state.bodyPhases.push_back(file.Float() * kRadiansPerDegree);
            if (!next())
                return refuse(kShort);
            state.bodyEffects.push_back(file.Int());
            if (!next())
                return refuse(kShort);
            state.bodyScales.push_back(file.Float());
            if (!next())
                return refuse(kShort);
            state.bodyTextureSteps.push_back(file.Int());
        }
        p.states.push_back(std::move(state));
    }
    for (int32_t b = 0; b < bodyCount; ++b) {
        Parsed::Body body;
        if (!next())
            return refuse(kShort);
        body.axis = file.Vec3();
        if (!next())
            return refuse(kShort);
        body.halfSize = file.Float();
        if (!next())
            return refuse(kShort);
        body.radius = file.Float();
        if (!next())
            return refuse(kShort);
        body.baseAngle = file.Float() * kRadiansPerDegree;
        if (!next())
            return refuse(kShort);
        // A zero or negative texture count reads no names and leaves the body without textures.
        const int32_t textures = file.Int();
        for (int32_t t = 0; t < textures; ++t) {
            if (!next())
                return refuse(kShort);
            body.textures.push_back(file.Text());
        }
        p.bodies.push_back(std::move(body));
    }
    for (int32_t c = 0; c < cloudCount; ++c) {
        if (!next())
            return refuse(kShort);
        p.cloudNames.push_back(file.Text());
    }
    // A negative start is logged and reset, while a start past the last state is reset to 0
    // without a message; with 3 states, a start of 3 begins at state 0.
    if (p.start < 0) {
        LogError("%s: start state %d is below 0; the sky starts at state 0\n", file.Path().c_str(), p.start);
        p.start = 0;
    }
    if (p.start >= stateCount)
        p.start = 0;
    return true;
}

void SkyScape::Load(const std::string& name)
{
    // Cleared first so that a failed load leaves Render doing nothing but the depth clear; the sun
    // position is reset so the dome highlight does not keep an earlier sky's sun.
    m_loaded = false;
    g_sunPosition = {};
    SkyFile file;
    Parsed p;
    if (file.Open(name) && Parse(file, p)) {
        m_timeScale = p.timeScale;
        m_stateIndex = p.start;
        BuildDome(p.radius, p.heightScale, p.segments, p.centre);
        LoadTexture(p.texture);
        LoadEffect(p.effect);
        m_keyCount = p.keyCount;
        m_rowsPerKey = p.rowsPerKey;
        m_states = std::move(p.states);
        // Every body gets the same two effect names from the header, and Build runs only after the
        // orbit and textures are set.
        for (Parsed::Body& made : p.bodies) {
            auto body = std::make_unique<SkyBody>();
            body->SetEffectNames(p.bodyEffects[0], p.bodyEffects[1]);
            body->SetOrbitAxis(made.axis);
            body->SetOrbit(made.radius, made.baseAngle);
            for (const std::string& texture : made.textures)
                body->AddTexture(texture);
            body->Build(made.halfSize);
            m_bodies.push_back(std::move(body));
        }
        for (const std::string& cloud : p.cloudNames) {
            auto type = std::make_unique<CloudType>();
            type->Load(cloud);
            // Cloud types are keyed by name, so a name listed twice is loaded twice and the second
            // type replaces the first.
            m_cloudTypes[cloud] = std::move(type);
        }
        m_weatherList.Load(p.weatherName);
        // Start needs the states, the cloud types and the weather list in place, so it runs last,
        // just before m_loaded is set.
        Start();
        m_loaded = true;
    }
    // Runs whether or not the file was read, so the light effect is present even for a sky that
    // draws nothing.
    LoadSecondEffect(kLightEffect);
}

void SkyScape::BuildDome(float radius, float heightScale, int32_t segments, const Vector3& centre)
{
    m_radius = radius;
    m_heightScale = heightScale;
    m_segments = segments;
    m_centre = centre;
    if (segments <= 0)
        return;
    // The dome is a quarter-circle sweep: ring r sits at angle pi/2 - r x step from the vertical
    // axis. Ring 0 therefore lies at the centre's height, and when segments is a multiple of 4 the
    // last ring collapses to the top point at heightScale x radius. Column n repeats column 0, so
    // the texture coordinate u runs up to 2.
    const int32_t n = segments;
    const int32_t rings = n / 4;
    const float step = 360.0f / static_cast<float>(n) * kRadiansPerDegree;
    std::vector<MeshVertex> vertices;
    // For 48 segments this reserves 13 x 49 = 637 vertices; at the 200-segment limit it reserves
    // 51 x 201 = 10251, which still fits the 16-bit indices.
    vertices.reserve(static_cast<size_t>(rings + 1) * static_cast<size_t>(n + 1));
    for (int32_t r = 0; r <= rings; ++r) {
        const float a = kHalfPi - static_cast<float>(r) * step;
        for (int32_t j = 0; j <= n; ++j) {
            MeshVertex v;
            const float around = static_cast<float>(j) * step;
            v.position = {std::cos(around) * radius * std::sin(a) + centre.x,
                          std::sin(around) * radius * std::sin(a) + centre.y,
                          std::cos(a) * heightScale * radius + centre.z};
            // The normal is the negated world position, pointing from the vertex towards the
            // origin; ColourDome uses it for the sun highlight.
            v.normal = Vec3Normalize(-v.position);
            v.diffuse = kDomeColour;
            v.uv0 = {2.0f * static_cast<float>(j) / static_cast<float>(n),
                     1.5f * static_cast<float>(r) / static_cast<float>(rings + 1)};
            vertices.push_back(v);
        }
    }
    std::vector<uint16_t> indices;
    const int32_t w = n + 1;
    for (int32_t r = 0; r < rings; ++r)
        for (int32_t j = 0; j < n; ++j) {
            // Each grid cell between ring r and ring r + 1 becomes two triangles sharing the
            // diagonal from i to i + w + 1, where w is the row width including the seam column; 48
            // segments give 12 x 48 x 6 = 3456 indices.
            const int32_t i = r * w + j;
            for (int32_t index : {i, i + w, i + w + 1, i, i + w + 1, i + 1})
                indices.push_back(static_cast<uint16_t>(index));
        }
    // Passing keepDrawn false resets the drawn copy to these vertices, so no earlier rotation
    // survives a rebuild.
    Upload(vertices, indices, false);
}

void SkyScape::Start()
{
    // Start puts the weather cycle back at entry 0 with no clouds; an empty weather list leaves
    // m_activeWeather as it was and no clouds active.
    m_weatherIndex = 0;
    m_activeClouds.clear();
    if (!m_weatherList.m_entries.empty()) {
        SetWeather(0);
        auto found = m_cloudTypes.find(m_activeWeather.cloudType);
        if (found != m_cloudTypes.end()) {
            m_activeClouds.push_back(found->second.get());
            found->second->m_pending = false;
        } else {
            LogError("SkyScape: weather entry 0 names the cloud type \"%s\", which the sky does not list\n",
                     Excerpt(m_activeWeather.cloudType).c_str());
        }
    }
    m_weatherTimer = 0.0f;
    // Copying the first state gives m_rates key and body vectors of the right lengths, which
    // BeginTransition then overwrites by index; Parse guarantees at least one state.
    m_rates = m_states.front();
    BeginTransition();
}

void SkyScape::SetWeather(int32_t index)
{
    const std::vector<WeatherEntry>& entries = m_weatherList.m_entries;
    // An out-of-range index leaves the entry, the index and the threshold unchanged.
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return;
    m_weatherIndex = index;
    m_activeWeather = entries[static_cast<size_t>(index)];
    // The entry lasts duration +- duration x variation, in steps of 0.1 s.
    const float d = m_activeWeather.duration, v = m_activeWeather.variation;
    // For d = 60 and v = 0.25, t = trunc(300) = 300, the jitter runs from 0 to 29.9 s and the
    // threshold falls between 45 and 74.9 s. With no variation t is 0 and the threshold is exactly
    // d. SaturatedInt keeps a huge or NaN product from overflowing the cast.
    const int32_t t = SaturatedInt(std::trunc(static_cast<double>(d) * v * 20.0));
    const float jitter = t > 0 ? static_cast<float>(RandomInt() % t) * 0.1f : 0.0f;
    m_weatherThreshold = jitter + d - d * v;
}

void SkyScape::BeginTransition()
{
    const auto count = static_cast<int32_t>(m_states.size());
    if (count == 0)
        return;
    // State i blends towards state i + 1, and the last state blends towards state 0. Both
    // m_current and m_weather restart from state i, discarding whatever the previous transition
    // left in them.
    const int32_t i = m_stateIndex;
    const bool last = i + 1 >= count;
    const SkyState& a = m_states[static_cast<size_t>(i)];
    const SkyState& b = m_states[last ? 0 : static_cast<size_t>(i + 1)];
    m_current = a;
    m_weather = a;
    const float d = a.duration;
    for (size_t k = 0; k < a.keys.size(); ++k)
        m_rates.keys[k] = Rate(b.keys[k], a.keys[k], d);
    m_rates.rotation = Rate(b.rotation, a.rotation, d);
    m_rates.domeAlpha = Rate(b.domeAlpha, a.domeAlpha, d);
    m_rates.fogValues = Rate(b.fogValues, a.fogValues, d);
    m_rates.ambient = Rate(b.ambient, a.ambient, d);
    m_rates.sun = Rate(b.sun, a.sun, d);
    m_rates.spare1 = Rate(b.spare1, a.spare1, d);
    m_rates.spare2 = Rate(b.spare2, a.spare2, d);
    m_rates.fog = Rate(b.fog, a.fog, d);
    // With a single state, a and b are the same, so every rate is 0 except each phase, which
    // becomes 2 pi / duration, one full turn per state. Each body's effect is selected, and a
    // texture step of 1 advances the body to its next texture as the state begins.
    for (size_t k = 0; k < m_bodies.size(); ++k) {
        m_rates.bodyScales[k] = Rate(b.bodyScales[k], a.bodyScales[k], d);
        // Across the wrap the phases keep turning the same way.
        m_rates.bodyPhases[k] = Rate(b.bodyPhases[k], a.bodyPhases[k] - (last ? kTwoPi : 0.0f), d);
        m_bodies[k]->SelectEffect(a.bodyEffects[k]);
        if (a.bodyTextureSteps[k] == 1)
            m_bodies[k]->NextTexture();
    }
}

float SkyScape::Display(float current, float weather, float level) const
{
    // A linear blend: level 0 gives current, 1 gives weather, and 0.25 between 100 and 200 gives
    // 125.
    return current + (weather - current) * level;
}

Vector3 SkyScape::Display(const Vector3& current, const Vector3& weather, float level) const
{
    // Only overcast entries blend; for any other entry the current colour is returned whatever the
    // level.
    if (m_activeWeather.overcast == 0)
        return current;
    return {Display(current.x, weather.x, level), Display(current.y, weather.y, level),
            Display(current.z, weather.z, level)};
}

void SkyScape::ColourDome(const std::vector<Vector3>& keys)
{
    const int32_t n = m_segments;
    if (n <= 0)
        return;
    // rows counts the rings BuildDome made. Each band of r rows starts from its key and adds one
    // step before colouring, so its last row reaches the next key, and the last band takes one
    // extra row to cover the top ring. With 48 segments and 4 keys, r is 4 and the 13 rows split
    // into 4, 4 and 5.
    const int32_t rows = n / 4 + 1;
    const int32_t r = m_rowsPerKey;
    const Vector3 sun = Vec3Normalize(g_sunPosition);
    // The top byte of every vertex colour is the current dome alpha.
    const uint32_t alpha = Byte(m_current.domeAlpha) << 24;
    std::vector<MeshVertex>& vertices = SourceVertices();
    const auto last = static_cast<int32_t>(keys.size()) - 2;
    for (int32_t band = 0; band <= last; ++band) {
        const Vector3 step = (keys[static_cast<size_t>(band + 1)] - keys[static_cast<size_t>(band)]) /
                             static_cast<float>(r);
        Vector3 running = keys[static_cast<size_t>(band)];
        const int32_t end = (band + 1) * r - 1 + (band == last ? 1 : 0);
        for (int32_t row = band * r; row <= end && row < rows; ++row) {
            running = Clamp255(running + step);
            for (int32_t j = 0; j <= n; ++j) {
                const size_t index = static_cast<size_t>(row) * static_cast<size_t>(n + 1) + static_cast<size_t>(j);
                if (index >= vertices.size())
                    return;
                MeshVertex& v = vertices[index];
                // h is the highlight: a vertex whose direction from the origin matches the sun
                // direction gains 56, a perpendicular one gains 0, and the far side gains 0 after
                // the clamp. Each component then clamps to 255 and packs as alpha, x, y, z from
                // high byte to low.
                const float h = Clamp255(-kHighlight * Vec3Dot(v.normal, sun));
                v.diffuse = alpha | Byte(running.x + h) << 16 | Byte(running.y + h) << 8 | Byte(running.z + h);
            }
        }
    }
}

void SkyScape::Render(float frameTime)
{
    if (!m_loaded) {
        ClearSkyDepth();
        return;
    }
    // A non-finite frame time counts as 0, so neither the draws nor the weather timer receive NaN.
    const float dt = std::isfinite(frameTime) ? frameTime : 0.0f;
    const float scaled = dt * m_timeScale;
    // The state values blend by a step of zero, as the sky was tuned: it keeps its start state's values and only
    // the weather timer runs, on the scaled time.
    const float step = 0.0f;
    const float fade = m_activeWeather.fadeTime;
    // The level moves by the same zero step, so it keeps the value SwitchClouds or SetOverlayLevel
    // gave it, capped at the fade time while fading in and floored at 0 otherwise.
    m_level = m_fadingIn ? std::min(m_level + step, fade) : std::max(m_level - step, 0.0f);
    const bool overcast = m_activeWeather.overcast != 0;
    const int32_t channel = m_current.weatherChannel;

    // The overcast colours are rebuilt from the current values every frame, using the channel of
    // the state being shown; for a clear entry m_weather keeps the state's own values, which
    // Display ignores.
    for (size_t k = 0; k < m_current.keys.size(); ++k) {
        m_current.keys[k] += m_rates.keys[k] * step;
        if (overcast)
            m_weather.keys[k] = Overcast(m_current.keys[k], channel);
    }
    Vector3 SkyState::*colours[5] = {&SkyState::ambient, &SkyState::sun, &SkyState::spare1, &SkyState::spare2,
                                     &SkyState::fog};
    for (Vector3 SkyState::*colour : colours) {
        m_current.*colour = Clamp255(m_current.*colour + m_rates.*colour * step);
        if (overcast)
            m_weather.*colour = Overcast(m_current.*colour, channel);
    }
    m_current.domeAlpha = Clamp255(m_current.domeAlpha + m_rates.domeAlpha * step);
    m_current.rotation += m_rates.rotation * step;
    m_current.fogValues += m_rates.fogValues * step;

    // A fade time of 0 or less has no fraction to show: the overcast colours stay hidden.
    float level = fade > 0.0f ? m_level / fade : 0.0f;
    if (!std::isfinite(level))
        level = 0.0f;
    // With m_level at 1.5 and a fade time of 3, level is 0.5, and the fog shown lies halfway
    // between the current fog and the overcast fog.
    const Vector3 fog = Display(m_current.fog, m_weather.fog, level);
    SetSkyFogColour(fog.x, fog.y, fog.z);

    for (size_t k = 0; k < m_bodies.size(); ++k) {
        m_current.bodyPhases[k] += m_rates.bodyPhases[k] * step;
        m_current.bodyScales[k] += m_rates.bodyScales[k] * step;
    }

    std::vector<Vector3> keys(m_current.keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k] = Display(m_current.keys[k], m_weather.keys[k], level);
    ColourDome(keys);
    // The drawn copy takes the freshly coloured vertices and then gets rotated positions, so both
    // colour and rotation reach the buffer; Upload with keepDrawn true sends this drawn copy, not
    // the unrotated source.
    DrawnVertices() = SourceVertices();
    // Translating by minus the centre, rotating about Y and translating back turns the dome about
    // the Y axis through its centre rather than through the origin.
    TransformVertices(MatrixTranslation(-m_centre.x, -m_centre.y, -m_centre.z) *
                      MatrixRotationY(-m_current.rotation) * MatrixTranslation(m_centre.x, m_centre.y, m_centre.z));

    m_elapsed += step;
    m_weatherTimer += scaled;

    const Vector3 ambient = Display(m_current.ambient, m_weather.ambient, level);
    SetSkyAmbient(ambient.x, ambient.y, ambient.z);
    // Re-uploads every frame; passing the members themselves lets Upload skip its copies.
    Upload(SourceVertices(), Indices(), true);
    VertexObject::Draw(dt);

    // Under an overcast entry the sun body fades to alpha 55 at full level and the other bodies
    // fade to 0; at level 0.5 these alphas are 155 and 127.
    const float sunAlpha = 255.0f - 200.0f * level;
    const float otherAlpha = 255.0f - 255.0f * level;
    for (size_t k = 0; k < m_bodies.size(); ++k) {
        SkyBody& body = *m_bodies[k];
        body.SetScale(m_current.bodyScales[k]);
        body.SetPhase(m_current.bodyPhases[k]);
        if (k == 0) {
            if (overcast)
                body.SetVertexAlpha(Byte(sunAlpha));
            // Body 0 is treated as the sun: its orbit position, scaled by 100, becomes
            // g_sunPosition. ColourDome reads that value on the next frame, because the dome was
            // coloured earlier in this one. The light shines along the negated position, with the
            // blended sun colour scaled to 0-1.
            const Vector3 position = body.OrbitPosition();
            g_sunPosition = position * 100.0f;
            const Vector3 sun = Display(m_current.sun, m_weather.sun, level) / 255.0f;
            SetSunLight(-position, {sun.x, sun.y, sun.z, 1.0f});
        } else if (overcast) {
            body.SetVertexAlpha(Byte(otherAlpha));
        }
        body.Draw(dt);
    }

    ClearSkyDepth();

    // Once the state's time is used up, the cycle moves to the next state, wrapping to 0 after the
    // last, and new rates are computed.
    if (m_elapsed > m_current.duration) {
        m_elapsed = 0.0f;
        m_stateIndex = m_stateIndex + 1 >= static_cast<int32_t>(m_states.size()) ? 0 : m_stateIndex + 1;
        BeginTransition();
    }
    // Past the threshold a new entry is picked. Otherwise, once no more than the fade time
    // remains, the overlay stops fading in; with a threshold of 50 and a fade of 5, this happens
    // from timer 45.
    if (m_weatherTimer > m_weatherThreshold)
        PickWeather();
    else if (!(m_weatherThreshold - m_weatherTimer > fade))
        m_fadingIn = false;
}

void SkyScape::PickWeather()
{
    const std::vector<WeatherEntry>& entries = m_weatherList.m_entries;
    const auto count = static_cast<int32_t>(entries.size());
    int32_t accepted = -1;
    // With fewer than two entries there is nothing to change to; a list whose other entries are never accepted
    // keeps the current one after a bounded number of draws.
    for (int32_t tries = 0; count >= 2 && tries < kMaxWeatherPicks && accepted < 0; ++tries) {
        // Each draw picks a different entry at random and accepts it when a roll of 0.00 to 0.99
        // in steps of 0.01 is at most its probability. A probability of 0.3 passes about 31 rolls
        // in 100, and even 0 passes the roll of 0.00.
        const int32_t index = RandomInt() % count;
        if (index == m_weatherIndex)
            continue;
        const float p = static_cast<float>(RandomInt() % 100) * 0.01f;
        if (p <= entries[static_cast<size_t>(index)].probability)
            accepted = index;
    }
    // The timer restarts whether or not an entry was accepted; a failed pick re-rolls the current
    // entry's threshold through SetWeather without touching the clouds.
    m_weatherTimer = 0.0f;
    if (accepted < 0) {
        SetWeather(m_weatherIndex);
        return;
    }
    SetWeather(accepted);
    SwitchClouds();
}

void SkyScape::SwitchClouds()
{
    // The overlay starts again from 0 on every switch, even when the clouds end up unchanged
    // below.
    m_level = 0.0f;
    m_fadingIn = true;
    CloudType* outgoing = nullptr;
    // m_activeClouds holds the fading-out type, if any, followed by the current one. The current
    // one becomes the outgoing type, and any older outgoing type is dropped from the list.
    if (m_activeClouds.size() > 1) {
        outgoing = m_activeClouds[1];
        m_activeClouds = {outgoing};
    } else if (!m_activeClouds.empty()) {
        outgoing = m_activeClouds[0];
    }
    auto found = m_cloudTypes.find(m_activeWeather.cloudType);
    if (found == m_cloudTypes.end()) {
        LogError("SkyScape: weather entry %d names the cloud type \"%s\", which the sky does not list; the clouds "
                 "stay\n",
                 m_weatherIndex, Excerpt(m_activeWeather.cloudType).c_str());
        return;
    }
    CloudType* incoming = found->second.get();
    // For the same type nothing else changes, and the list is left holding just that type.
    if (incoming == outgoing)
        return;
    // The list ends as the outgoing type, hidden through SetVisible, followed by the activated
    // incoming type, so it never holds more than two.
    m_activeClouds.clear();
    if (outgoing) {
        outgoing->SetVisible(false, false);
        m_activeClouds.push_back(outgoing);
    }
    incoming->Activate();
    m_activeClouds.push_back(incoming);
}

void InstallDynamicSky()
{
    // Each call of the hook creates a new SkyScape, which stays unloaded until its Load runs.
    GetRenderHooks().createSky = [] { return std::unique_ptr<RenderSky>(std::make_unique<SkyScape>()); };
}
