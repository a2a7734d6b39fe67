#include "Render/TextureAnimator.h"

#include "Core/Random.h"
#include "Core/StringUtil.h"
#include "Core/TextNumbers.h"
#include "Core/Timer.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <type_traits>

namespace {

// Per-vertex loops copy the whole record first, so destination may be the source itself.
template <class Change>
void CopyAndChange(MeshVertex* destination, const MeshVertex* source, int32_t count, Change change)
{
    for (int32_t i = 0; i < count; ++i) {
        MeshVertex vertex = source[i];
        change(vertex);
        destination[i] = vertex;
    }
}

uint32_t WhiteWithAlpha(uint32_t alpha) { return ((alpha & 0xFF) << 24) | 0x00FFFFFF; }

class AnimAnimator final : public TextureAnimator {
public:
    AnimAnimator(int32_t columns, int32_t rows, float speed)
        : m_columns(columns), m_speed(speed), m_frameCount(int64_t(columns) * rows),
          m_columnWidth(1.0f / float(columns)), m_rowHeight(1.0f / float(rows))
    {
    }

    void Update(float frameTime) override
    {
        m_time += frameTime;
        // In double and wrapped by fmod: a float frame counter loses whole frames after hours of play, and a
        // negative speed or time must still land on a frame of the atlas.
        double frame = std::fmod(std::trunc(m_time * double(m_speed)), double(m_frameCount));
        if (frame < 0)
            frame += double(m_frameCount);
        if (!(frame >= 0 && frame < double(m_frameCount)))
            frame = 0;
        m_frame = int64_t(frame);
    }

    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        Update(g_frameTime);
        float u = float(m_frame % m_columns) * m_columnWidth;
        float v = float(m_frame / m_columns) * m_rowHeight;
        float width = m_columnWidth, height = m_rowHeight;
        CopyAndChange(destination, source, count, [=](MeshVertex& vertex) {
            vertex.uv0.x = u + vertex.uv0.x * width;
            vertex.uv0.y = v + vertex.uv0.y * height;
        });
    }

    std::unique_ptr<TextureAnimator> Clone() const override { return std::make_unique<AnimAnimator>(*this); }
    const char* Kind() const override { return "anim"; }

private:
    int32_t m_columns;
    float m_speed; ///< frames per second
    int64_t m_frameCount;
    float m_columnWidth, m_rowHeight; ///< one frame's size in texture coordinates
    double m_time = 0;
    int64_t m_frame = 0; ///< row by row, left to right
};

class FlickAnimator final : public TextureAnimator {
public:
    FlickAnimator(float speed, int32_t low, int32_t high) : m_speed(speed)
    {
        // Only the low 8 bits of the limits count: they are alpha levels.
        uint8_t low8 = uint8_t(low), high8 = uint8_t(high);
        m_amplitude = (float(high8) - float(low8)) * 0.5f;
        m_base = uint8_t(int32_t(float(low8) + m_amplitude));
        m_phase = double(RandomInt()); // objects sharing one description flicker out of step
    }

    void Update(float frameTime) override
    {
        m_phase += frameTime;
        m_level = int32_t(std::sin(m_phase * m_speed) * m_amplitude + m_base);
    }

    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        Update(g_frameTime);
        int32_t level = m_level;
        CopyAndChange(destination, source, count, [=](MeshVertex& vertex) {
            int32_t alpha = int32_t(float(int32_t(vertex.diffuse >> 24) * level) * 0.003921569f); // 1/255
            vertex.diffuse = WhiteWithAlpha(uint32_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
        });
    }

    std::unique_ptr<TextureAnimator> Clone() const override { return std::make_unique<FlickAnimator>(*this); }
    const char* Kind() const override { return "flick"; }

private:
    float m_speed;
    float m_amplitude;
    uint8_t m_base;
    double m_phase; ///< seconds plus a random start; in double so the flicker stays smooth
    int32_t m_level = 0;
};

// Brings an offset back into [0, 1]; values already there stay exactly as they are. Subtracting 1 in a loop
// never ends once an offset passes 2^24, where x - 1 == x.
double WrapOffset(double x)
{
    if (x < 0 || x > 1)
        x -= std::floor(x);
    return std::isfinite(x) ? x : 0;
}

class MovingTexAnimator final : public TextureAnimator {
public:
    MovingTexAnimator(float uSpeed, float vSpeed) : m_uSpeed(uSpeed), m_vSpeed(vSpeed)
    {
        double r = RandomInt(); // every object starts at its own place on the texture
        m_u = r * uSpeed;
        m_v = r * vSpeed;
    }

    void Update(float frameTime) override
    {
        m_u = WrapOffset(m_u + double(frameTime) * m_uSpeed);
        m_v = WrapOffset(m_v + double(frameTime) * m_vSpeed);
    }

    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        Update(g_frameTime);
        float u = float(m_u), v = float(m_v);
        CopyAndChange(destination, source, count, [=](MeshVertex& vertex) {
            vertex.uv0.x += u;
            vertex.uv0.y += v;
        });
    }

    std::unique_ptr<TextureAnimator> Clone() const override { return std::make_unique<MovingTexAnimator>(*this); }
    const char* Kind() const override { return "movingtex"; }

private:
    float m_uSpeed, m_vSpeed; ///< texture widths per second
    double m_u, m_v;
};

class FadeAnimator final : public TextureAnimator {
public:
    explicit FadeAnimator(float speed) : m_speed(speed) {}

    void Update(float frameTime) override
    {
        m_alpha -= frameTime * m_speed;
        if (!(m_alpha >= 0))
            m_alpha = 0;
        else if (m_alpha > 255) // a negative speed fades in and stops at opaque
            m_alpha = 255;
    }

    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        Update(g_frameTime);
        uint32_t colour = WhiteWithAlpha(uint32_t(int32_t(m_alpha)));
        CopyAndChange(destination, source, count, [=](MeshVertex& vertex) { vertex.diffuse = colour; });
    }

    std::unique_ptr<TextureAnimator> Clone() const override { return std::make_unique<FadeAnimator>(*this); }
    void Reset() override { m_alpha = 255.0f; }
    const char* Kind() const override { return "fade"; }

private:
    float m_speed; ///< alpha units per second
    float m_alpha = 255.0f;
};

class EnvironmentAnimator final : public TextureAnimator {
public:
    explicit EnvironmentAnimator(float scale) : m_scale(scale) {}

    void Update(float) override {}

    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        float scale = m_scale;
        CopyAndChange(destination, source, count, [=](MeshVertex& vertex) {
            vertex.uv1.x = vertex.position.x / scale + vertex.normal.x * 0.5f;
            vertex.uv1.y = vertex.position.y / scale + vertex.normal.y * 0.5f;
        });
    }

    std::unique_ptr<TextureAnimator> Clone() const override
    {
        return std::make_unique<EnvironmentAnimator>(*this);
    }
    const char* Kind() const override { return "environment"; }

private:
    float m_scale; ///< world units per texture repeat
};

// The number at the start of the text, 0 when it starts with none; nothing when it does not fit.
template <class T>
std::optional<T> LeadingNumber(const std::string& text)
{
    NumberPrefix<T> number;
    if constexpr (std::is_floating_point_v<T>)
        number = ReadFloatPrefix(text);
    else
        number = ReadIntPrefix(text);
    if (!number.inRange)
        return std::nullopt;
    return number.value;
}

} // namespace

std::unique_ptr<TextureAnimator> CreateTextureAnimator(std::string_view kind,
                                                       const std::vector<std::string>& parameters)
{
    std::string name(kind);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    size_t expected;
    if (name == "anim" || name == "flick")
        expected = 3;
    else if (name == "movingtex")
        expected = 2;
    else if (name == "fade" || name == "environment")
        expected = 1;
    else
        return nullptr;
    if (parameters.size() != expected)
        return nullptr;
    // Description values are plain decimals: no sign other than '-', no exponent. An empty text passes (as 0).
    for (const std::string& parameter : parameters)
        if (!IsNumber(parameter))
            return nullptr;

    auto asInt = [&](size_t i) { return LeadingNumber<int32_t>(parameters[i]); };
    auto asFloat = [&](size_t i) { return LeadingNumber<float>(parameters[i]); };

    if (name == "anim") {
        auto columns = asInt(0), rows = asInt(1);
        auto speed = asFloat(2);
        if (!columns || !rows || !speed || *columns < 1 || *rows < 1)
            return nullptr;
        return std::make_unique<AnimAnimator>(*columns, *rows, *speed);
    }
    if (name == "flick") {
        auto speed = asFloat(0);
        auto low = asInt(1), high = asInt(2);
        if (!speed || !low || !high)
            return nullptr;
        return std::make_unique<FlickAnimator>(*speed, *low, *high);
    }
    if (name == "movingtex") {
        auto u = asFloat(0), v = asFloat(1);
        if (!u || !v)
            return nullptr;
        return std::make_unique<MovingTexAnimator>(*u, *v);
    }
    if (name == "fade") {
        auto speed = asFloat(0);
        if (!speed)
            return nullptr;
        return std::make_unique<FadeAnimator>(*speed);
    }
    auto scale = asFloat(0);
    if (!scale || *scale == 0)
        return nullptr;
    return std::make_unique<EnvironmentAnimator>(*scale);
}
