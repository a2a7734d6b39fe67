// The level's collision mesh: its grid, the x-y overlap tests, ground heights, terrain queries and bad meshes.
#include "Vehicles/LevelCollision.h"

#include "VehicleFixtures.h"

#include "Base/Log.h"
#include "Render/RenderHooks.h"
#include "Vehicles/Physics.h"
#include "Vehicles/VehiclesInstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vehicletest;

namespace {

// Whether the cell's triangle list names the given triangle index.
bool Listed(std::span<const int32_t> cell, int32_t triangle)
{
    return std::find(cell.begin(), cell.end(), triangle) != cell.end();
}

TEST(LevelCollision, TheGridBoxAlwaysHoldsTheWorldOrigin)
{
    LevelCollisionMesh mesh;
    LevelBuilder builder;
    builder.Triangle({100, 100, 5}, {120, 100, 5}, {100, 130, 7});
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    EXPECT_EQ(mesh.Origin().x, 0.0f);
    EXPECT_EQ(mesh.Origin().y, 0.0f);
    EXPECT_EQ(mesh.Origin().z, 0.0f);
    // The expected counts take the farthest coordinate times 0.25 (cells of 4 units), floored,
    // plus 10: x 120 gives 30 + 10, and y 130 gives 32 + 10.
    EXPECT_EQ(mesh.CellsX(), 30 + 10);
    EXPECT_EQ(mesh.CellsY(), static_cast<int32_t>(std::floor(130 * 0.25f)) + 10);
}

TEST(LevelCollision, VerticesArePlacedByTheOwnersMatrix)
{
    LevelCollisionMesh mesh;
    LevelBuilder builder;
    builder.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Vertex 1 at (1, 0, 0) lands at (-9, -20, 3), and the grid's low corner follows to (-10,
    // -20).
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixTranslation(-10, -20, 3)));
    EXPECT_EQ(mesh.Origin().x, -10.0f);
    EXPECT_EQ(mesh.Origin().y, -20.0f);
    EXPECT_EQ(mesh.Vertices()[1].x, -9.0f);
    EXPECT_EQ(mesh.Vertices()[1].z, 3.0f);
}

TEST(LevelCollision, ATriangleLargerThanACellIsListedInACellInsideIt)
{
    LevelCollisionMesh mesh;
    LevelBuilder builder;
    builder.Triangle({-40, -40, 0}, {40, -40, 0}, {-40, 40, 0});
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    int32_t i, j;
    // (-20, -20) lies inside the triangle x ≥ -40, y ≥ -40, x + y ≤ 0, away from every edge, so
    // only the interior case can list it.
    mesh.CellOf({-20, -20, 0}, i, j); // a cell far from every vertex and edge
    EXPECT_TRUE(Listed(mesh.Cell(i, j), 0));
    // x + y = 60 is past the hypotenuse x + y = 0.
    mesh.CellOf({30, 30, 0}, i, j); // beyond the long edge
    EXPECT_FALSE(Listed(mesh.Cell(i, j), 0));
}

TEST(LevelCollision, ACellListsItsTrianglesInMeshOrder)
{
    // Triangle 0 reaches the shared cell from the far right, triangle 1 from the left, triangle 2 from above:
    // the cell still lists them as the mesh does.
    LevelCollisionMesh mesh;
    LevelBuilder builder;
    builder.Triangle({41, 21, 0}, {60, 21, 0}, {41, 23, 0});
    builder.Triangle({1, 21, 0}, {42, 21, 0}, {1, 23, 0});
    builder.Triangle({41.5f, 22, 0}, {42.5f, 22, 0}, {42, 60, 0});
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    int32_t i, j;
    mesh.CellOf({41.5f, 21.5f, 0}, i, j);
    const std::span<const int32_t> cell = mesh.Cell(i, j);
    // The order is that of the triangle indices, whatever order the overlap was found in.
    EXPECT_EQ(std::vector<int32_t>(cell.begin(), cell.end()), (std::vector<int32_t>{0, 1, 2}));
}

TEST(LevelCollision, AFlatTriangleMeetsTheSquaresOnItsLine)
{
    // Three points on one line put every point of the line inside by the edge rule, past the points too: a
    // square away from them whose corner is on the line overlaps, one whose corners are off it does not.
    const Vector3 a{0, 0, 0}, b{1, 1, 0}, c{2, 2, 0};
    // Corners (3, 3) and (4, 4) lie on y = x, beyond point c.
    EXPECT_TRUE(SquareOverlapsTriangle(3, 3, 4, 4, a, b, c));
    // The square spans x 3..4 and y 0..1, and y = x passes outside it.
    EXPECT_FALSE(SquareOverlapsTriangle(3, 0, 4, 1, a, b, c));
    EXPECT_TRUE(SquareOverlapsTriangle(0.5f, 0, 1.5f, 0.8f, a, b, c)) << "an edge crosses the square";
}

TEST(LevelCollision, SegmentsCrossingAndNot)
{
    struct Case {
        Vector3 p1, p2, p3, p4;
        bool cross;
    };
    const Case cases[] = {
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, true},  // right angle in the middle
        {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, true},  // the other order
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, true},  // reversed end points
        {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, false},   // parallel: d = 0
        {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, false},   // overlapping on one line: d = 0
        {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, -1, 0}, false},  // ranges apart
        {{-1, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {0, 2, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsCross2D(c.p1, c.p2, c.p3, c.p4), c.cross)
            << c.p1.x << "," << c.p1.y << " " << c.p3.x << "," << c.p3.y;
}

TEST(LevelCollision, PointInTriangleForBothWindings)
{
    const Vector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    // Swapping b and c reverses the winding; every answer must stay the same.
    for (bool reversed : {false, true}) {
        const Vector3 second = reversed ? c : b, third = reversed ? b : c;
        EXPECT_TRUE(PointInTriangle2D({1, 1, 0}, a, second, third));
        EXPECT_TRUE(PointInTriangle2D({2, 0, 0}, a, second, third)) << "on an edge";
        EXPECT_FALSE(PointInTriangle2D({3, 3, 0}, a, second, third));
        EXPECT_TRUE(SquareOverlapsTriangle(-10, -10, 10, 10, a, second, third)) << "the square holds the triangle";
    }
}

TEST(LevelCollision, CellsOfTheQueryStopBeforeReachingTheCap)
{
    // Two neighbouring cells, 600 and 500 triangles: the query keeps the first cell only.
    LevelBuilder builder;
    for (int n = 0; n < 600; ++n)
        builder.Triangle({41, 41, 0}, {42, 41, 0}, {41, 42, 0});
    for (int n = 0; n < 500; ++n)
        builder.Triangle({41, 45, 0}, {42, 45, 0}, {41, 46, 0});
    LevelCollisionMesh mesh;
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    // 600 + 500 triangles exceed the kMaxPerCell slots of `out`, so the second cell is not added
    // at all.
    std::vector<int32_t> out(LevelCollisionMesh::kMaxPerCell);
    EXPECT_EQ(mesh.Query({41.5f, 41.5f, 0}, {41.6f, 45.5f, 1}, out.data()), 600);
    // The last slot written is the last triangle of the first cell, in index order.
    EXPECT_EQ(out[599], 599);
}

TEST(LevelCollision, AQueryByCellsListsWhatItsBoxListsInItsOwnGridOnly)
{
    LevelCollisionMesh mesh, other;
    ASSERT_TRUE(mesh.Build(LevelBuilder().Plane().positions, LevelBuilder().Plane().indices, MatrixIdentity()));
    ASSERT_TRUE(other.Build(LevelBuilder().Plane().positions, LevelBuilder().Plane().indices, MatrixIdentity()));
    const Vector3 low{3, -7, 0}, high{9, -2, 1};
    std::vector<int32_t> byBox(LevelCollisionMesh::kMaxPerCell), byCells(LevelCollisionMesh::kMaxPerCell);
    // Cells computed once can be reused for later queries on the same grid.
    const LevelCollisionMesh::QueryCells cells = mesh.CellsFor(low, high);
    const int32_t count = mesh.Query(low, high, byBox.data());
    ASSERT_GT(count, 0);
    ASSERT_EQ(mesh.Query(cells, byCells.data()), count);
    EXPECT_EQ(byCells, byBox);
    // Two grids built from the same plane still hand out distinct cell blocks, so a block is tied
    // to the grid that made it.
    EXPECT_NE(other.CellsFor(low, high), cells) << "the same cells of another grid";
    EXPECT_EQ(other.Query(cells, byCells.data()), 0);
    LevelCollisionMesh::QueryCells past = cells;
    // Reaching one column past the grid makes the whole block answer nothing.
    past.iMax = mesh.CellsX();
    EXPECT_EQ(mesh.Query(past, byCells.data()), 0) << "a block reaching past the grid";
    mesh.Clear();
    EXPECT_EQ(mesh.Query(cells, byCells.data()), 0) << "a grid cleared";
}

TEST(LevelCollision, ACellKeepsAtMostAThousandTriangles)
{
    LevelBuilder builder;
    // All 1500 copies overlap the one cell around (41.5, 41.5).
    for (int n = 0; n < 1500; ++n)
        builder.Triangle({41, 41, 0}, {42, 41, 0}, {41, 42, 0});
    LevelCollisionMesh mesh;
    LogCapture log;
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    int32_t i, j;
    mesh.CellOf({41.5f, 41.5f, 0}, i, j);
    ASSERT_EQ(mesh.Cell(i, j).size(), 1000u);
    EXPECT_EQ(mesh.Cell(i, j)[999], 999) << "the first thousand, in order";
    EXPECT_TRUE(log.Contains("keeps the first 1000"));
}

TEST(LevelCollision, AnIndexPastTheVerticesKeepsItsTriangleOutOfEverything)
{
    LevelBuilder builder;
    builder.Triangle({1, 1, 0}, {2, 1, 0}, {1, 2, 0});
    builder.Triangle({1, 1, 0}, {2, 1, 0}, {1, 2, 0});
    // Index 4 is the second triangle's second corner. 99 is past the six positions, so the whole
    // triangle gets -1 indices and is dropped.
    builder.indices[4] = 99;
    LevelCollisionMesh mesh;
    LogCapture log;
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    EXPECT_EQ(mesh.Triangles()[1].index[0], -1);
    EXPECT_EQ(mesh.Triangles()[1].index[2], -1);
    // Three indices are one triangle.
    EXPECT_EQ(mesh.ValidIndices().size(), 3u) << "the simulator's array holds only the valid one";
    int32_t i, j;
    mesh.CellOf({1.5f, 1.5f, 0}, i, j);
    EXPECT_TRUE(Listed(mesh.Cell(i, j), 0));
    EXPECT_FALSE(Listed(mesh.Cell(i, j), 1));
    EXPECT_TRUE(log.Contains("left out"));
}

TEST(LevelCollision, GroundHeightIsTheNearestVertexOfTheCellTiesToTheFirst)
{
    LevelBuilder builder;
    builder.Triangle({1, 1, 2}, {3, 1, 4}, {1, 3, 6});
    builder.Triangle({3, 1, 9}, {1, 1, 2}, {1, 3, 6}); // shares vertices at the same places, later
    LevelCollisionMesh mesh;
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    // (1, 1, 2) is 1 away from the point; every other vertex in the cell is farther.
    EXPECT_EQ(mesh.GroundHeight({1, 1, 3}), 2.0f);
    // (3, 1, 4) and (3, 1, 9) are each 2.5 from z 6.5, and the strict comparison keeps the first.
    EXPECT_EQ(mesh.GroundHeight({3, 1, 6.5f}), 4.0f) << "4 and 9 lie at the same distance: the first met";
    EXPECT_EQ(mesh.GroundHeight({80, 80, 0}), 0.0f) << "an empty cell";
    // Every distance comparison with NaN is false, so no vertex is chosen and the default 0 comes
    // back.
    EXPECT_EQ(mesh.GroundHeight({std::nanf(""), 1, 0}), 0.0f) << "no vertex is nearer than NaN";
    LevelCollisionMesh none;
    EXPECT_EQ(none.GroundHeight({1, 1, 0}), 0.0f) << "no grid";
    std::vector<int32_t> out(1000);
    EXPECT_EQ(none.Query({0, 0, 0}, {1, 1, 1}, out.data()), 0);
}

TEST(LevelCollision, CellOfClampsHugeAndNonFinitePoints)
{
    LevelCollisionMesh mesh;
    LevelBuilder builder;
    builder.Triangle({0, 0, 0}, {40, 0, 0}, {0, 40, 0});
    ASSERT_TRUE(mesh.Build(builder.positions, builder.indices, MatrixIdentity()));
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 p;
        int32_t i, j;
    };
    for (const Case& c : {Case{{1e30f, -1e30f, 0}, mesh.CellsX() - 1, 0}, Case{{inf, -inf, 0}, mesh.CellsX() - 1, 0},
                          Case{{std::nanf(""), 5, 0}, 0, 1}, Case{{9, 13, 0}, 2, 3}}) {
        int32_t i, j;
        mesh.CellOf(c.p, i, j);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(j, c.j);
    }
}

TEST(LevelCollision, BadMeshesAreRefused)
{
    const float nan = std::nanf("");
    struct Case {
        std::vector<Vector3> positions;
        std::vector<uint16_t> indices;
        const char* report;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}}, {0, 1}, "no whole triangle"},
        {{{0, 0, 0}, {1, nan, 0}, {0, 1, 0}}, {0, 1, 2}, "not finite"},
        {{{0, 0, 0}, {40000, 0, 0}, {0, 1, 0}}, {0, 1, 2}, "spans more than"},
    };
    for (const Case& c : cases) {
        LevelCollisionMesh mesh;
        LogCapture log;
        EXPECT_FALSE(mesh.Build(c.positions, c.indices, MatrixIdentity()));
        // A refused build leaves nothing behind from the bad input.
        EXPECT_TRUE(mesh.Empty());
        EXPECT_TRUE(log.Contains(c.report)) << c.report;
    }
}

TEST(LevelCollision, TheTerrainViewShowsTheWorldsMesh)
{
    InstallVehicles();
    InstallVehicles(); // assigns, so twice changes nothing
    // Before any physics world exists, the view reports no triangles.
    EXPECT_EQ(GetRenderHooks().terrain().triangleCount, 0) << "no physics world";
    CPPhysics physics;
    auto level = MakeLevel(LevelBuilder().Plane());
    // The plane of the fixture gives 200 triangles over 400 vertices, as checked below.
    ASSERT_TRUE(physics.BuildLevelCollisionMesh(level->mesh.get()));
    const TerrainView view = GetRenderHooks().terrain();
    EXPECT_EQ(view.triangleCount, 200);
    EXPECT_EQ(view.vertexCount, 400);
    int32_t second;
    // The view's arrays are strided bytes, so memcpy reads the int32 field without assuming
    // alignment. Offset stride + 4 is the second triangle's second index.
    std::memcpy(&second, view.triangles + TerrainView::kTriangleStride + 4, 4);
    EXPECT_EQ(second, 2) << "the second triangle's second index";
    float x;
    std::memcpy(&x, view.vertices + TerrainView::kVertexStride, 4);
    EXPECT_EQ(x, -80.0f);
}

} // namespace
