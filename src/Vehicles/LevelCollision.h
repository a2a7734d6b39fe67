#pragma once
// The level's collision mesh: its triangles in world space and a grid of 4 x 4 unit cells, each listing the
// triangles that touch it in the x-y plane. The grid answers ground heights and the terrain query (the triangles
// near a body); the simulator collides against the same vertices through a compacted copy of the valid triangles.

#include "Core/Math.h"

#include <cstdint>
#include <span>
#include <vector>

/// The 24-byte triangle record that the ground decals read (three vertex indices first).
struct LevelTriangle {
    int32_t index[3] = {-1, -1, -1}; ///< -1: the triangle named a vertex that does not exist
    int32_t material = 0;
    int32_t flag = 0;
    int32_t userData = 0;
};
static_assert(sizeof(LevelTriangle) == 24);

/// A vertex of 16 bytes: x, y, z and a fourth float that nothing reads.
struct LevelVertex {
    float x = 0, y = 0, z = 0, unused = 0;
};
static_assert(sizeof(LevelVertex) == 16);

// The x-y tests of the grid build, exposed for their tests.
/// True when p lies in the triangle or on its edge, whichever its winding.
bool PointInTriangle2D(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3);
/// True when segments p1-p2 and p3-p4 cross (parallel segments never do).
bool SegmentsCross2D(Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4);
/// True when the square [x0, x1] x [y0, y1] and the triangle overlap.
bool SquareOverlapsTriangle(float x0, float y0, float x1, float y1, Vector3 t1, Vector3 t2, Vector3 t3);

class LevelCollisionMesh {
public:
    /// The block of cells a terrain query lists, bounds included, with the build they belong to.
    struct QueryCells {
        uint32_t build = 0; ///< 0: no grid
        int32_t iMin = 0, iMax = -1, jMin = 0, jMax = -1;
        bool operator==(const QueryCells&) const = default;
    };

    static constexpr float kCellSize = 4.0f;
    /// A cell keeps at most this many triangles; the terrain query stops before reaching it.
    static constexpr int32_t kMaxPerCell = 1000;
    /// Levels are about 3000 units wide; a larger extent is taken for bad data.
    static constexpr float kMaxExtent = 32768.0f;

    /// Builds from a mesh's local vertex positions and 16-bit indices placed by `world`. False (logged, mesh
    /// empty) when there is no whole triangle, a vertex is not finite or the extent is too large.
    bool Build(std::span<const Vector3> positions, std::span<const uint16_t> indices, const Matrix& world);
    void Clear();
    bool Empty() const { return m_cellsX == 0; }

    /// The cell of a point, clamped into the grid (0, 0 without a grid).
    void CellOf(const Vector3& point, int32_t& i, int32_t& j) const;
    /// The triangles listed in cell (i, j), in the order of the triangles.
    std::span<const int32_t> Cell(int32_t i, int32_t j) const;
    /// The z of the vertex nearest in 3D among the triangles of the point's cell; 0 over an empty cell.
    float GroundHeight(const Vector3& point) const;
    /// Fills `out` with the triangles of the cells around a body's box, stopping before the cell that would
    /// reach kMaxPerCell; returns the count.
    int32_t Query(const Vector3& boxMin, const Vector3& boxMax, int32_t* out) const;
    /// The cells that Query lists for a box: equal blocks give equal lists.
    QueryCells CellsFor(const Vector3& boxMin, const Vector3& boxMax) const;
    int32_t Query(const QueryCells& cells, int32_t* out) const;

    const Vector3& Origin() const { return m_origin; }
    int32_t CellsX() const { return m_cellsX; }
    int32_t CellsY() const { return m_cellsY; }
    const std::vector<LevelVertex>& Vertices() const { return m_vertices; }
    const std::vector<LevelTriangle>& Triangles() const { return m_triangles; }
    /// Three indices per valid triangle, for the simulator.
    const std::vector<int32_t>& ValidIndices() const { return m_validIndices; }

private:
    struct CellEntry {
        int32_t j;
        int32_t begin; ///< into m_cellTriangles
        int32_t count;
    };
    const CellEntry* FindCell(int32_t i, int32_t j) const;

    Vector3 m_origin;
    uint32_t m_build = 0; ///< distinct for every grid built in the program, so old blocks never match
    int32_t m_cellsX = 0;
    int32_t m_cellsY = 0;
    // Only cells that list triangles are stored: column i's cells are m_cells[m_columnBegin[i] ..
    // m_columnBegin[i + 1]), in ascending j.
    std::vector<int32_t> m_columnBegin;
    std::vector<CellEntry> m_cells;
    std::vector<int32_t> m_cellTriangles;
    std::vector<LevelVertex> m_vertices;
    std::vector<LevelTriangle> m_triangles;
    std::vector<int32_t> m_validIndices;
};
