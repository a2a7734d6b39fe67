#include "levelwriter/LevelWriter.h"
#include "levelwriter/SampleRaceEffects.h"

#include "scenewriters/SampleRoad.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace levelwriter {
namespace {

class Out {
public:
    explicit Out(Bytes& bytes) : m_bytes(bytes) {}
    void Int(int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    void Float(float value) { Int(static_cast<int32_t>(std::bit_cast<uint32_t>(value))); }
    void Vec3(Vector3 v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    /// The level file's strings carry no terminating zero.
    void String(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    size_t Size() const { return m_bytes.size(); }

private:
    Bytes& m_bytes;
};

constexpr float kArc = 0.55228f; ///< control distance of a quarter-circle cubic, as a fraction of the radius

Segment Straight(Vector3 a, Vector3 b)
{
    return {a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b};
}

/// A quarter circle turning counter-clockwise from angle `from` (radians) round `centre`.
Segment QuarterArc(Vector3 centre, float radius, float from)
{
    const float to = from + std::numbers::pi_v<float> / 2;
    const Vector3 p0 = centre + Vector3{std::cos(from), std::sin(from), 0} * radius;
    const Vector3 p3 = centre + Vector3{std::cos(to), std::sin(to), 0} * radius;
    const Vector3 t0{-std::sin(from), std::cos(from), 0};
    const Vector3 t3{-std::sin(to), std::cos(to), 0};
    return {p0, p0 + t0 * (kArc * radius), p3 - t3 * (kArc * radius), p3};
}

/// The point at arc length u along the stadium in its record's direction, from (-straight/2, -radius).
Vector3 StadiumPointAlongRecord(float straight, float radius, double u)
{
    const double half = straight / 2.0, bend = std::numbers::pi * radius;
    const double length = 2.0 * straight + 2.0 * bend;
    u = std::fmod(u, length);
    if (u < 0)
        u += length;
    if (u < straight)
        return {float(-half + u), -radius, 0};
    u -= straight;
    if (u < bend) {
        const double a = -std::numbers::pi / 2 + u / radius;
        return {float(half + radius * std::cos(a)), float(radius * std::sin(a)), 0};
    }
    u -= bend;
    if (u < straight)
        return {float(half - u), radius, 0};
    u -= straight;
    const double a = std::numbers::pi / 2 + u / radius;
    return {float(-half + radius * std::cos(a)), float(radius * std::sin(a)), 0};
}

/// Turned by pi about Z: (0, 0, 1, 0) * q.
Quaternion TurnedHalf(const Quaternion& q) { return {-q.y, q.x, q.w, -q.z}; }

/// The stored rotation of a level object whose local +X should run `heading` radians from +X towards +Y. The level
/// turns an object by the conjugate of the rotation it stores, so the file holds the turn about Z reversed.
Quaternion StoredHeading(float heading) { return {0, 0, std::sin(-heading / 2), std::cos(heading / 2)}; }

} // namespace

Bytes WriteLevel(const Level& level, Layout* layout)
{
    Bytes bytes;
    Out out(bytes);
    Layout at;
    for (float f : level.header)
        out.Float(f);
    at.lightCount = out.Size();
    out.Int(level.lightCount);
    if (level.lightCount >= 1) {
        out.Zeros(4);
        at.firstLightFloat = out.Size();
        // A light pointing down, column by column.
        const float columns[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0};
        for (float f : columns)
            out.Float(f);
        out.Zeros(size_t(level.lightCount - 1) * 28);
    }
    at.objectCount = out.Size();
    out.Int(static_cast<int32_t>(level.objects.size()));
    for (const Object& o : level.objects) {
        if (!at.firstObjectName) {
            at.firstObjectName = out.Size();
            at.firstObjectPose = out.Size() + 4 + o.name.size();
        }
        out.String(o.name);
        out.Vec3(o.position);
        out.Float(o.rotation.x);
        out.Float(o.rotation.y);
        out.Float(o.rotation.z);
        out.Float(o.rotation.w);
        out.Vec3(o.scale);
    }
    at.splineCount = out.Size();
    out.Int(static_cast<int32_t>(level.splines.size()));
    for (const Spline& s : level.splines) {
        if (!at.firstSplineName)
            at.firstSplineName = out.Size();
        out.String(s.name);
        out.Int(s.closed ? 1 : 0);
        if (!at.firstSegmentCount)
            at.firstSegmentCount = out.Size();
        out.Int(s.storedCount >= 0 ? s.storedCount : static_cast<int32_t>(s.segments.size()));
        for (const Segment& g : s.segments) {
            if (!at.firstSegmentFloat)
                at.firstSegmentFloat = out.Size();
            out.Vec3(g.p0);
            out.Vec3(g.p3);
            out.Vec3(g.c1);
            out.Vec3(g.c2);
        }
    }
    at.end = out.Size();
    if (layout)
        *layout = at;
    return bytes;
}

Spline Stadium(const std::string& name, float straight, float radius, float z)
{
    const float half = straight / 2, pi = std::numbers::pi_v<float>;
    const Vector3 right{half, 0, z}, left{-half, 0, z};
    Spline s{name, true, {}};
    s.segments.push_back(Straight({-half, -radius, z}, {half, -radius, z}));
    s.segments.push_back(QuarterArc(right, radius, -pi / 2));
    s.segments.push_back(QuarterArc(right, radius, 0));
    s.segments.push_back(Straight({half, radius, z}, {-half, radius, z}));
    s.segments.push_back(QuarterArc(left, radius, pi / 2));
    s.segments.push_back(QuarterArc(left, radius, pi));
    // The arcs' exact ends, so that the ring closes without a gap from rounding.
    s.segments[1].p0 = s.segments[0].p3;
    s.segments[2].p3 = s.segments[3].p0;
    s.segments[4].p0 = s.segments[3].p3;
    s.segments[5].p3 = s.segments[0].p0;
    s.segments[1].p3 = s.segments[2].p0 = {half + radius, 0, z};
    s.segments[4].p3 = s.segments[5].p0 = {-half - radius, 0, z};
    return s;
}

Vector3 StadiumPoint(float straight, float radius, double u) { return StadiumPointAlongRecord(straight, radius, u); }

Level SampleLevel(const SampleOptions& options)
{
    const float straight = options.straight, radius = options.radius;
    const float half = straight / 2;
    const double lap = 2.0 * straight + 2.0 * std::numbers::pi * radius;
    // The race runs against the record's direction, so the grid sits at the +X end of the lower straight and faces -X.
    const float startLine = half - 77;
    const double startU = startLine + half;
    const Quaternion facing{0, 0, -0.70711f, 0.70711f};
    auto racePoint = [&](double fraction) {
        return StadiumPointAlongRecord(straight, radius, startU - fraction * lap);
    };

    Level level;
    std::vector<Object> race; // mirrored for a reversed race
    race.push_back({"stolb_start_left", {startLine, -radius + 12, 1}, {}, {1, 1, 1}});
    race.push_back({"stolb_start_right", {startLine, -radius - 12, 1}, {}, {1, 1, 1}});
    race.push_back({"player", {half - 27.5f, -radius, 0}, facing, {1, 1, 1}});
    for (int i = 0; i < options.enemies; ++i) {
        const int row = i / 3, inRow = i % 3;
        const int rowSize = row == 0 ? 3 : 2;
        const float x = row == 0 ? startLine + 14.5f : startLine + 37.8f + 23.3f * float(row - 1);
        const float y = -radius + 6.0f * (float(inRow) - float(rowSize - 1) / 2.0f);
        race.push_back({"enemy" + std::to_string(i + 1), {x, y, 0}, facing, {1, 1, 1}});
    }
    // Seconds each gate gives to reach the next: a clean leg between the sample's three gates takes about ten, and
    // a driver who leaves the road, is stuck and puts the car back still makes it.
    const std::string gateTime = ",45";
    for (int i = 0; i < options.checkpoints; ++i)
        race.push_back({"checkpoint" + std::to_string(i + 1) + gateTime,
                        racePoint(double(i + 1) / (options.checkpoints + 1)), {}, {1, 1, 1}});
    race.push_back({"arrow_blue1", racePoint(0.125), {}, {1, 1, 1}});
    race.push_back({"arrow_blue2", racePoint(0.625), {}, {1, 1, 1}});
    if (options.pickups)
        for (Object& pickup : SamplePickups(racePoint))
            race.push_back(std::move(pickup));
    if (options.reversed) {
        for (Object& o : race) {
            o.position.x = -o.position.x;
            if (o.name == "player" || o.name.starts_with("enemy"))
                o.rotation = TurnedHalf(o.rotation);
        }
    }
    level.objects = race;

    const Vector3 trees[6] = {{-150, 40, 0}, {-50, -60, 0}, {60, 50, 0}, {150, -40, 0}, {0, 260, 0}, {0, -260, 0}};
    for (int i = 0; i < 6; ++i)
        level.objects.push_back({"tree" + std::to_string(i + 1), trees[i], {}, {1, 1, 1}});
    level.objects.push_back({"rock1", {-100, -20, 0}, {}, {1, 1, 1}});
    level.objects.push_back({"rock2", {100, 20, 0}, {}, {2, 2, 2}});
    level.objects.push_back({"crate1", {0, 40, 1}, {}, {1, 1, 1}});
    // The visible road, in pieces so that each is drawn while the camera is near it; they follow the default
    // stadium, which the reversed race shares (it is symmetric about x = 0, so the pieces are not mirrored).
    for (const scenewriters::RoadPiece& piece : scenewriters::SampleRoadPieces())
        level.objects.push_back({piece.name, piece.position, StoredHeading(piece.heading), {1, 1, 1}});
    level.objects.push_back({"chk1_flag", racePoint(0.5) + Vector3{0, 0, 2}, {}, {1, 1, 1}});
    level.objects.push_back({"src_spawn1", {0, -100, 1}, {}, {1, 1, 1}});
    // Fire, smoke and the lightning hazard.
    AddSampleRaceEffects(level, radius);

    level.splines.push_back(Stadium("c_path", straight, radius));
    level.splines.push_back(Stadium("left", straight, radius - 12));
    level.splines.push_back(Stadium("right", straight, radius + 12));
    return level;
}

bool WriteSampleLevel(const std::filesystem::path& game, std::string& error, const std::string& name,
                      const SampleOptions& options)
{
    const Bytes bytes = WriteLevel(SampleLevel(options));
    const std::filesystem::path path = game / "Data" / "Levels" / (name + ".lvl");
    {
        std::ifstream in(path, std::ios::binary);
        if (in && Bytes((std::istreambuf_iterator<char>(in)), {}) == bytes)
            return true; // unchanged: the file keeps its time
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (ec || !out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

Bytes Truncated(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + std::min(length, bytes.size())); }

Bytes WithInt(const Bytes& bytes, size_t offset, int32_t value)
{
    Bytes copy = bytes;
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4 && offset + size_t(i) < copy.size(); ++i)
        copy[offset + size_t(i)] = static_cast<uint8_t>(bits >> (8 * i));
    return copy;
}

Bytes WithFloat(const Bytes& bytes, size_t offset, float value)
{
    return WithInt(bytes, offset, static_cast<int32_t>(std::bit_cast<uint32_t>(value)));
}

} // namespace levelwriter
