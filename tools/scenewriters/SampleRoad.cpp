#include "scenewriters/SampleRoad.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace scenewriters {

namespace {

constexpr float kBendAngle = kPi / 4; ///< of one bend piece
constexpr float kQuadLength = 10;     ///< about one quad per this many units of the centre line
constexpr uint32_t kRoadColour = 0xFF505058;

/// A point of a piece's centre line and the unit vector to its left (local +Y on a straight).
struct Station {
    float x, y;
    float leftX, leftY;
};

/// A strip kRoadWidth wide along a centre line `length` long (`centre` at t from 0 to 1), one quad per about
/// kQuadLength units. The texture runs across the road from the left edge (0) to the right (1) and along it from 0
/// to the number of quads, one repeat per quad, so that pieces laid end to end meet on a repeat boundary and the
/// pattern runs on unbroken.
Mesh Strip(float length, const std::function<Station(float)>& centre)
{
    const int quads = std::max(1, int(std::lround(length / kQuadLength)));
    const float repeats = float(quads);
    const float half = kRoadWidth / 2;
    Mesh mesh;
    for (int i = 0; i <= quads; ++i) {
        const float t = float(i) / float(quads);
        const Station s = centre(t);
        const float v = repeats * t;
        mesh.vertices.push_back(VertexBuilder()
                                    .Position(s.x + s.leftX * half, s.y + s.leftY * half, kRoadHeight)
                                    .Uv(0, v)
                                    .Diffuse(kRoadColour));
        mesh.vertices.push_back(VertexBuilder()
                                    .Position(s.x - s.leftX * half, s.y - s.leftY * half, kRoadHeight)
                                    .Uv(1, v)
                                    .Diffuse(kRoadColour));
    }
    // Each triangle turns counter-clockwise in x-y, as the road physics grid's do: seen from above through the
    // left-handed view that is clockwise on the screen, the turn the renderer draws (it culls the other one).
    for (int i = 0; i < quads; ++i) {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        mesh.indices.insert(mesh.indices.end(), {a, b, c, b, d, c});
    }
    return mesh;
}

} // namespace

std::vector<RoadPiece> SampleRoadPieces()
{
    const int straights = int(std::lround(kRoadStraight / kRoadPieceLength));
    const int bends = int(std::lround(kPi / kBendAngle)); // per end
    const float half = kRoadStraight / 2;
    std::vector<RoadPiece> pieces;
    int straightNumber = 0, bendNumber = 0;
    // One straight towards `direction` (+1 or -1 along X) at y = `y`, then the bend round (centreX, 0) from angle
    // `from`, turning counter-clockwise as the record runs.
    auto side = [&](float direction, float y, float centreX, float from) {
        for (int i = 0; i < straights; ++i) {
            const float x = direction * (-half + kRoadPieceLength * (float(i) + 0.5f));
            pieces.push_back({"track_straight" + std::to_string(++straightNumber), {x, y, 0},
                              direction > 0 ? 0.0f : kPi});
        }
        for (int i = 0; i < bends; ++i) {
            const float a = from + kBendAngle * (float(i) + 0.5f);
            pieces.push_back({"track_bend" + std::to_string(++bendNumber),
                              {centreX + kRoadRadius * std::cos(a), kRoadRadius * std::sin(a), 0}, a + kPi / 2});
        }
    };
    side(1, -kRoadRadius, half, -kPi / 2);
    side(-1, kRoadRadius, -half, kPi / 2);
    return pieces;
}

Mesh RoadStraightMesh()
{
    return Strip(kRoadPieceLength, [](float t) { return Station{kRoadPieceLength * (t - 0.5f), 0, 0, 1}; });
}

Mesh RoadBendMesh()
{
    return Strip(kRoadRadius * kBendAngle, [](float t) {
        const float a = kBendAngle * (t - 0.5f);
        return Station{kRoadRadius * std::sin(a), kRoadRadius * (1 - std::cos(a)), -std::sin(a), std::cos(a)};
    });
}

} // namespace scenewriters
