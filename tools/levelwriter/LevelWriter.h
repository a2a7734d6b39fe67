#pragma once
// Writer of race level files (.lvl): records in, bytes out, plus the stadium that the sample game and the level tests
// race on. The corruption helpers at the end damage a written file at a known field, so that readers can be tried on
// every kind of broken input without hand-made binaries.

#include "Core/Math.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace levelwriter {

using Bytes = std::vector<uint8_t>;

/// One cubic Bezier piece as the file stores it (start, end, then the two controls).
struct Segment {
    Vector3 p0, c1, c2, p3;
};

struct Spline {
    std::string name;
    bool closed = true;
    std::vector<Segment> segments;
    int32_t storedCount = -1; ///< the segment count written; -1 writes segments.size()
};

struct Object {
    std::string name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
};

struct Level {
    float header[4] = {-1500, -1500, 1500, 1500};
    int32_t lightCount = 1; ///< records written: min(lightCount, 0) none, else the first one and lightCount - 1 short
    std::vector<Object> objects;
    std::vector<Spline> splines;
};

/// Byte offsets of the fields that the corruption tests aim at; 0 for a field the file does not hold.
struct Layout {
    size_t lightCount = 0;
    size_t firstLightFloat = 0;
    size_t objectCount = 0;
    size_t firstObjectName = 0;  ///< its length field
    size_t firstObjectPose = 0;  ///< position x
    size_t splineCount = 0;
    size_t firstSplineName = 0;  ///< its length field
    size_t firstSegmentCount = 0;
    size_t firstSegmentFloat = 0;
    size_t end = 0;
};

Bytes WriteLevel(const Level& level, Layout* layout = nullptr);

/// A closed stadium path round the origin: straights of length `straight` along X at y = ±radius, ends of `radius`
/// round (±straight/2, 0) as two quarter-arcs each. It runs the y = -radius straight towards +X first.
Spline Stadium(const std::string& name, float straight, float radius, float z = 0);

/// The point at arc length u of that stadium in its record's direction, from (-straight/2, -radius).
Vector3 StadiumPoint(float straight, float radius, double u);

struct SampleOptions {
    int enemies = 5;
    int checkpoints = 3;
    float straight = 500;
    float radius = 150;
    bool reversed = false; ///< grid and posts at the straight's other end, facing the other way
    bool pickups = false;  ///< the pickups of SamplePickups beside the racing line
};

/// The sample level: the stadium's path and borders, start posts, grid, checkpoints, gates, scenery and the visible
/// road's pieces (these follow the default stadium whatever `straight` and `radius` say).
Level SampleLevel(const SampleOptions& options = {});
/// The sample level's pickups, placed by a function from lap fraction (0 at the start line) to the racing line.
std::vector<Object> SamplePickups(const std::function<Vector3(double)>& racePoint);
/// Writes GAME/Data/Levels/<name>.lvl (only when its bytes change); false with `error` set when it cannot.
bool WriteSampleLevel(const std::filesystem::path& game, std::string& error, const std::string& name = "level1",
                      const SampleOptions& options = {});

// Damage.
Bytes Truncated(const Bytes& bytes, size_t length);
Bytes WithInt(const Bytes& bytes, size_t offset, int32_t value);
Bytes WithFloat(const Bytes& bytes, size_t offset, float value);

} // namespace levelwriter
