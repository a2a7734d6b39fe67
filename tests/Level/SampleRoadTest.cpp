// The sample level's visible road as the level places it, with the sample's own descriptions and meshes: wherever a
// car is on the lap, the road under it, ahead of it and behind it belongs to pieces placed near enough to be drawn
// and the level's tree hands those pieces to the renderer; the pieces meet end to end with the texture running on.

#include "LevelFixture.h"

#include "Level/LevelBranch.h"
#include "Render/PerspectiveCamera.h"
#include "Render/SceneQuadtree.h"
#include "Scene/RenderObject.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

using namespace leveltest;

namespace {

constexpr float kStraight = 500, kRadius = 150;
constexpr double kLap = 2.0 * kStraight + 2.0 * std::numbers::pi * kRadius;
/// The draw distance the sample runs with: its config leaves the `distance` setting at the default.
constexpr float kDrawDistance = 200;
/// The chase camera rides up to this far from the car (behind and above it).
constexpr float kCameraOffset = 20;

struct WorldVertex {
    Vector3 position;
    Vector2 uv;
};

/// One placed piece as it is drawn: its level object, its pivot and its triangles' vertices, in the level's space.
struct Piece {
    const CPGameObject* object;
    Vector3 pivot;
    std::vector<WorldVertex> vertices;
    std::vector<uint16_t> indices;
};

float Cross2(Vector3 a, Vector3 b, Vector3 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

/// Whether the piece's surface lies over (x, y) of `point`, at the road's height.
bool Covers(const Piece& piece, Vector3 point)
{
    auto onRoad = [](Vector3 v) { return std::fabs(v.z - 0.05f) < 1e-3f; };
    for (size_t i = 0; i + 2 < piece.indices.size(); i += 3) {
        const Vector3 a = piece.vertices[piece.indices[i]].position, b = piece.vertices[piece.indices[i + 1]].position,
                      c = piece.vertices[piece.indices[i + 2]].position;
        const float ab = Cross2(a, b, point), bc = Cross2(b, c, point), ca = Cross2(c, a, point);
        const bool inside = (ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0);
        if (inside && onRoad(a) && onRoad(b) && onRoad(c))
            return true;
    }
    return false;
}

/// Whether one of the pieces that `usable` accepts lies over `point`.
template <typename Usable>
bool Drawn(const std::vector<Piece>& pieces, Vector3 point, Usable usable)
{
    return std::ranges::any_of(pieces, [&](const Piece& piece) { return usable(piece) && Covers(piece, point); });
}

float DistanceXY(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// The point at lap distance u, moved `across` to the left of the record's direction.
Vector3 RoadPoint(double u, float across = 0)
{
    const Vector3 p = lw::StadiumPoint(kStraight, kRadius, u);
    const Vector3 q = lw::StadiumPoint(kStraight, kRadius, u + 0.5);
    const float length = DistanceXY(p, q);
    return p + Vector3{-(q.y - p.y) / length, (q.x - p.x) / length, 0} * across;
}

/// What a level tree hands to the renderer.
class Submitted final : public LevelTreeSink {
public:
    void AddObjectTree(CPGameObject* object) override { objects.push_back(object); }
    void AddStaticTree(CPGameObject*) override {}
    void CountConsidered(int32_t) override {}
    std::vector<const CPGameObject*> objects;
};

/// A chase camera a little behind and above the car at lap distance u, looking along the lap (`way` +1 with the
/// record's direction, -1 against it).
void Chase(CPPerspectiveCamera& camera, double u, int way)
{
    const Vector3 car = RoadPoint(u);
    const Vector3 forward = Vec3Normalize(RoadPoint(u + way) - car);
    camera.m_eye = car - forward * 12 + Vector3{0, 0, 4};
    camera.m_target = car + forward * 10;
    camera.m_up = {0, 0, 1};
    camera.m_fov = std::numbers::pi_v<float> / 3;
    camera.m_near = 1;
    camera.m_far = kDrawDistance;
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
}

class SampleRoad : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        m_savedDistance = Config::distance;
        Config::distance = int32_t(kDrawDistance);
        for (const auto& [file, mesh] : sw::SampleLevelMeshes())
            if (file.starts_with("track_")) {
                const sw::Bytes bytes = sw::WriteP3d(mesh).bytes;
                m_dir.Write("Data/Meshes/" + file, std::string(bytes.begin(), bytes.end()));
            }
        for (const char* name : {"track_straight.rdf", "track_bend.rdf"}) {
            std::ifstream in(std::filesystem::path(VX_SOURCE_DIR) / "sample" / "Data" / "Meshes" / name);
            std::ostringstream text;
            text << in.rdbuf();
            ASSERT_FALSE(text.str().empty()) << name;
            m_dir.Write(std::string("Data/Meshes/") + name, text.str());
        }
    }

    void TearDown() override
    {
        Config::distance = m_savedDistance;
        LevelFixture::TearDown();
    }

    /// The loaded level's road pieces, each with the geometry its mesh part draws.
    std::vector<Piece> Pieces() const
    {
        std::vector<Piece> pieces;
        for (const auto& object : m_level->levelObjects) {
            if (!object->GetSourceDescription().starts_with("track_"))
                continue;
            std::vector<CountedPtr<CPGameObject>> parts;
            object->Collect(parts);
            Piece piece{object.Get(), object->GetPosition(), {}, {}};
            for (const auto& part : parts) {
                auto* mesh = dynamic_cast<CPRenderObject*>(part->GetRenderPart().Get());
                if (!mesh)
                    continue;
                const auto first = uint16_t(piece.vertices.size());
                for (const MeshVertex& v : mesh->LocalVertices())
                    piece.vertices.push_back({Vec3TransformCoord(v.position, mesh->GetWorldMatrix()), v.uv0});
                for (uint16_t index : mesh->Indices())
                    piece.indices.push_back(uint16_t(first + index));
            }
            pieces.push_back(std::move(piece));
        }
        return pieces;
    }

    int32_t m_savedDistance = 0;
};

TEST_F(SampleRoad, IsDrawnUnderAheadOfAndBehindTheCarsAllRoundTheLap)
{
    for (const bool reversed : {false, true}) {
        lw::SampleOptions options;
        options.reversed = reversed;
        WriteLevel("level1", lw::SampleLevel(options));
        ASSERT_TRUE(Load("level1", false, reversed));
        const std::vector<Piece> pieces = Pieces();
        ASSERT_EQ(pieces.size(), 18u);
        for (const Piece& piece : pieces) {
            ASSERT_FALSE(piece.indices.empty());
            // No piece reaches farther from its pivot than the length of road a car needs to see ahead.
            for (const WorldVertex& v : piece.vertices)
                EXPECT_LT(DistanceXY(v.position, piece.pivot), 70.0f);
            // The triangles face up: counter-clockwise in x-y is clockwise on the screen seen from above, the turn
            // the renderer does not cull.
            auto corner = [&](size_t i) { return piece.vertices[piece.indices[i]].position; };
            for (size_t i = 0; i + 2 < piece.indices.size(); i += 3)
                EXPECT_GT(Cross2(corner(i), corner(i + 1), corner(i + 2)), 0.0f);
        }

        int uncovered = 0;
        for (double u = 0; u < kLap; u += 10) {
            const Vector3 car = RoadPoint(u);
            // Both ways along the lap (the reversed race runs the other way), on the racing line and near both edges.
            for (double along = -100; along <= 100; along += 10) {
                for (float across : {-11.0f, 0.0f, 11.0f}) {
                    const Vector3 point = RoadPoint(u + along, across);
                    const bool drawn = Drawn(pieces, point, [&](const Piece& piece) {
                        return DistanceXY(piece.pivot, car) < kDrawDistance - kCameraOffset;
                    });
                    if (!drawn && ++uncovered <= 5)
                        ADD_FAILURE() << "with the car at lap distance " << u << " (" << car.x << ", " << car.y
                                      << ") the road at (" << point.x << ", " << point.y << ") is not drawn"
                                      << (reversed ? " (reversed)" : "");
                }
            }
        }
        EXPECT_EQ(uncovered, 0);
    }
}

TEST_F(SampleRoad, TheLevelsTreeHandsTheRoadAheadToTheRenderer)
{
    // The level's own tree (the default), and a quadtree whose cells (94 units) are well inside the draw distance:
    // a shallower one culls a cell by the middle of several pieces lying farther apart than the distance.
    for (const int quadlevels : {0, 5}) {
        Config::quadlevels = quadlevels;
        WriteLevel("level1", lw::SampleLevel());
        ASSERT_TRUE(Load("level1"));
        const std::vector<Piece> pieces = Pieces();
        int missing = 0;
        for (double u = 0; u < kLap; u += 10)
            for (const int way : {1, -1}) {
                CPPerspectiveCamera camera;
                Chase(camera, u, way);
                Submitted submitted;
                if (quadlevels == 0)
                    m_level->branchTree->Collect(&camera, submitted);
                else
                    SceneQuadtree::SubmitVisible(m_level->quadtree->Root(), &camera, submitted);
                for (double along = 0; along <= 100; along += 10) {
                    const Vector3 point = RoadPoint(u + way * along);
                    const bool drawn = Drawn(pieces, point, [&](const Piece& piece) {
                        return std::ranges::find(submitted.objects, piece.object) != submitted.objects.end();
                    });
                    if (!drawn && ++missing <= 5)
                        ADD_FAILURE() << "quadlevels " << quadlevels << ": from lap distance " << u << " looking "
                                      << (way > 0 ? "with" : "against") << " the record, the road at (" << point.x
                                      << ", " << point.y << ") is not handed over";
                }
            }
        EXPECT_EQ(missing, 0) << "quadlevels " << quadlevels;
    }
}

TEST_F(SampleRoad, PiecesMeetEndToEndWithTheTextureRunningOn)
{
    WriteLevel("level1", lw::SampleLevel());
    ASSERT_TRUE(Load("level1"));
    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 18u);
    // A piece's edge across the road at its first (lowest v) or last (highest v) texture row: left (u 0), right.
    struct Edge {
        WorldVertex left, right;
    };
    auto edge = [](const Piece& piece, bool last) {
        float row = piece.vertices[0].uv.y;
        for (const WorldVertex& v : piece.vertices)
            row = last ? std::max(row, v.uv.y) : std::min(row, v.uv.y);
        Edge e{};
        for (const WorldVertex& v : piece.vertices)
            if (v.uv.y == row)
                (v.uv.x == 0 ? e.left : e.right) = v;
        return e;
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Edge end = edge(pieces[i], true);
        int followers = 0;
        for (size_t j = 0; j < pieces.size(); ++j) {
            const Edge start = edge(pieces[j], false);
            if (Vec3Length(start.left.position - end.left.position) > 1e-2f)
                continue;
            ++followers;
            // The next piece goes on the same way round: its left edge continues this one's, and both texture rows
            // at the join fall on a repeat boundary.
            EXPECT_LT(Vec3Length(start.right.position - end.right.position), 1e-2f) << i << " to " << j;
            EXPECT_EQ(start.left.uv.y, std::round(start.left.uv.y));
            EXPECT_EQ(end.left.uv.y, std::round(end.left.uv.y));
        }
        EXPECT_EQ(followers, 1) << "piece " << i << " at (" << pieces[i].pivot.x << ", " << pieces[i].pivot.y << ")";
    }
}

} // namespace
