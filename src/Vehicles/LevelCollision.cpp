#include "Vehicles/LevelCollision.h"

#include "Base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// g <= 0: p lies on the right of (or on) the directed edge a -> b.
float EdgeSide(Vector3 p, Vector3 a, Vector3 b) { return (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x); }

// A float cell coordinate made safe to truncate: NaN gives 0, huge values stop at the grid's edge.
int32_t ClampCell(float f, int32_t cells)
{
    if (!(f > 0.0f))
        return 0;
    const float last = static_cast<float>(cells - 1);
    return f >= last ? cells - 1 : static_cast<int32_t>(f);
}

struct Listing {
    int32_t i, j, triangle;
};

} // namespace

bool PointInTriangle2D(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3)
{
    const bool clockwise = EdgeSide(p, t1, t2) <= 0 && EdgeSide(p, t2, t3) <= 0 && EdgeSide(p, t3, t1) <= 0;
    return clockwise || (EdgeSide(p, t1, t3) <= 0 && EdgeSide(p, t3, t2) <= 0 && EdgeSide(p, t2, t1) <= 0);
}

bool SegmentsCross2D(Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4)
{
    if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x) ||
        std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y))
        return false;
    const float ax = p2.x - p1.x, ay = p2.y - p1.y;
    const float bx = p4.x - p3.x, by = p4.y - p3.y;
    const float ex = p1.x - p3.x, ey = p1.y - p3.y;
    const float d = by * ax - bx * ay;
    if (d == 0)
        return false;
    const float alpha = ey * ax - ex * ay;
    const float beta = ey * bx - ex * by;
    if (d > 0)
        return alpha >= 0 && alpha <= d && beta >= 0 && beta <= d;
    return alpha <= 0 && alpha >= d && beta <= 0 && beta >= d;
}

bool SquareOverlapsTriangle(float x0, float y0, float x1, float y1, Vector3 t1, Vector3 t2, Vector3 t3)
{
    for (const Vector3& t : {t1, t2, t3})
        if (t.x >= x0 && t.x <= x1 && t.y >= y0 && t.y <= y1)
            return true;
    const Vector3 c0{x0, y0, 0}, c1{x1, y0, 0}, c2{x0, y1, 0}, c3{x1, y1, 0};
    for (const Vector3& c : {c0, c1, c2, c3})
        if (PointInTriangle2D(c, t1, t2, t3))
            return true;
    const Vector3 squareEdges[4][2] = {{c0, c1}, {c1, c3}, {c2, c3}, {c2, c0}};
    const Vector3 triangleEdges[3][2] = {{t1, t2}, {t2, t3}, {t3, t1}};
    for (const auto& s : squareEdges)
        for (const auto& t : triangleEdges)
            if (SegmentsCross2D(s[0], s[1], t[0], t[1]))
                return true;
    return false;
}

void LevelCollisionMesh::Clear()
{
    m_origin = {};
    m_cellsX = m_cellsY = 0;
    m_columnBegin.clear();
    m_cells.clear();
    m_cellTriangles.clear();
    m_vertices.clear();
    m_triangles.clear();
    m_validIndices.clear();
}

bool LevelCollisionMesh::Build(std::span<const Vector3> positions, std::span<const uint16_t> indices,
                               const Matrix& world)
{
    Clear();
    const size_t triangleCount = indices.size() / 3;
    if (triangleCount == 0 || positions.empty()) {
        LogError("Physics: the level mesh has no whole triangle; there is no ground");
        return false;
    }
    // The box always holds the world origin.
    Vector3 low{0, 0, 0}, high{0, 0, 0};
    std::vector<LevelVertex> vertices(positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        const Vector3 p = Vec3TransformCoord(positions[v], world);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            LogError("Physics: level mesh vertex %zu is not finite; the mesh is refused", v);
            return false;
        }
        vertices[v] = {p.x, p.y, p.z, 0};
        low = Vec3Minimize(low, p);
        high = Vec3Maximize(high, p);
    }
    if (high.x - low.x > kMaxExtent || high.y - low.y > kMaxExtent || high.z - low.z > kMaxExtent) {
        LogError("Physics: the level mesh spans more than %g units; the mesh is refused",
                 static_cast<double>(kMaxExtent));
        return false;
    }
    m_vertices = std::move(vertices);
    m_origin = low;
    m_cellsX = static_cast<int32_t>(std::floor((high.x - low.x) * 0.25f)) + 10;
    m_cellsY = static_cast<int32_t>(std::floor((high.y - low.y) * 0.25f)) + 10;

    m_triangles.assign(triangleCount, LevelTriangle{});
    std::vector<Listing> listings;
    listings.reserve(triangleCount * 4);
    const auto vertexCount = static_cast<int32_t>(m_vertices.size());
    int32_t badTriangles = 0;
    auto at = [this](int32_t index) {
        const LevelVertex& v = m_vertices[static_cast<size_t>(index)];
        return Vector3{v.x, v.y, v.z};
    };
    for (size_t k = 0; k < triangleCount; ++k) {
        const int32_t a = indices[3 * k], b = indices[3 * k + 1], c = indices[3 * k + 2];
        // An index past the vertices would read outside them: the triangle stays out of everything.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            ++badTriangles;
            continue;
        }
        m_triangles[k].index[0] = a;
        m_triangles[k].index[1] = b;
        m_triangles[k].index[2] = c;
        m_validIndices.insert(m_validIndices.end(), {a, b, c});
        const Vector3 t1 = at(a), t2 = at(b), t3 = at(c);
        int32_t iMin = m_cellsX, iMax = -1, jMin = m_cellsY, jMax = -1;
        for (const Vector3& t : {t1, t2, t3}) {
            int32_t i, j;
            CellOf(t, i, j);
            iMin = std::min(iMin, i);
            iMax = std::max(iMax, i);
            jMin = std::min(jMin, j);
            jMax = std::max(jMax, j);
        }
        for (int32_t i = std::max(iMin - 1, 0); i < std::min(iMax + 1, m_cellsX - 1); ++i)
            for (int32_t j = std::max(jMin - 1, 0); j < std::min(jMax + 1, m_cellsY - 1); ++j) {
                const float x0 = m_origin.x + kCellSize * static_cast<float>(i);
                const float y0 = m_origin.y + kCellSize * static_cast<float>(j);
                if (SquareOverlapsTriangle(x0, y0, x0 + kCellSize, y0 + kCellSize, t1, t2, t3))
                    listings.push_back({i, j, static_cast<int32_t>(k)});
            }
    }
    if (badTriangles > 0)
        LogError("Physics: %d level triangles name vertices past the %d there are; they are left out", badTriangles,
                 vertexCount);

    // Listed in triangle order; a stable sort by cell keeps that order inside each cell.
    std::stable_sort(listings.begin(), listings.end(),
                     [](const Listing& l, const Listing& r) { return l.i != r.i ? l.i < r.i : l.j < r.j; });
    m_columnBegin.assign(static_cast<size_t>(m_cellsX) + 1, 0);
    m_cellTriangles.reserve(listings.size());
    for (size_t n = 0; n < listings.size();) {
        const int32_t i = listings[n].i, j = listings[n].j;
        CellEntry cell{j, static_cast<int32_t>(m_cellTriangles.size()), 0};
        size_t end = n;
        while (end < listings.size() && listings[end].i == i && listings[end].j == j)
            ++end;
        const size_t listed = end - n;
        if (listed > static_cast<size_t>(kMaxPerCell))
            LogError("Physics: level cell (%d, %d) touches %zu triangles; it keeps the first %d", i, j, listed,
                     kMaxPerCell);
        for (size_t k = n; k < end && cell.count < kMaxPerCell; ++k, ++cell.count)
            m_cellTriangles.push_back(listings[k].triangle);
        m_cells.push_back(cell);
        ++m_columnBegin[static_cast<size_t>(i) + 1];
        n = end;
    }
    for (size_t i = 1; i < m_columnBegin.size(); ++i)
        m_columnBegin[i] += m_columnBegin[i - 1];
    return true;
}

void LevelCollisionMesh::CellOf(const Vector3& point, int32_t& i, int32_t& j) const
{
    i = m_cellsX > 0 ? ClampCell((point.x - m_origin.x) * 0.25f, m_cellsX) : 0;
    j = m_cellsY > 0 ? ClampCell((point.y - m_origin.y) * 0.25f, m_cellsY) : 0;
}

const LevelCollisionMesh::CellEntry* LevelCollisionMesh::FindCell(int32_t i, int32_t j) const
{
    if (i < 0 || i >= m_cellsX || j < 0 || j >= m_cellsY)
        return nullptr;
    const CellEntry* first = m_cells.data() + m_columnBegin[static_cast<size_t>(i)];
    const CellEntry* last = m_cells.data() + m_columnBegin[static_cast<size_t>(i) + 1];
    const CellEntry* found =
        std::lower_bound(first, last, j, [](const CellEntry& cell, int32_t row) { return cell.j < row; });
    return found != last && found->j == j ? found : nullptr;
}

std::span<const int32_t> LevelCollisionMesh::Cell(int32_t i, int32_t j) const
{
    const CellEntry* cell = FindCell(i, j);
    if (!cell)
        return {};
    return {m_cellTriangles.data() + cell->begin, static_cast<size_t>(cell->count)};
}

float LevelCollisionMesh::GroundHeight(const Vector3& point) const
{
    int32_t i, j;
    CellOf(point, i, j);
    float result = 0, best = 1000;
    for (int32_t t : Cell(i, j)) {
        for (int32_t index : m_triangles[static_cast<size_t>(t)].index) {
            const LevelVertex& v = m_vertices[static_cast<size_t>(index)];
            const float squared = Vec3LengthSq(Vector3{v.x, v.y, v.z} - point);
            const float d = squared < 0.000001f ? 0.0f : std::sqrt(squared);
            if (d < best) {
                best = d;
                result = v.z;
            }
        }
    }
    return result;
}

int32_t LevelCollisionMesh::Query(const Vector3& boxMin, const Vector3& boxMax, int32_t* out) const
{
    if (Empty())
        return 0;
    const Vector3 centre = boxMin + (boxMax - boxMin) * 0.5f;
    const Vector3 points[5] = {boxMin, boxMax, {boxMin.x, boxMax.y, boxMin.z}, {boxMax.x, boxMin.y, boxMax.z}, centre};
    int32_t iMin = m_cellsX, iMax = -1, jMin = m_cellsY, jMax = -1;
    for (const Vector3& p : points) {
        int32_t i, j;
        CellOf(p, i, j);
        iMin = std::min(iMin, i);
        iMax = std::max(iMax, i);
        jMin = std::min(jMin, j);
        jMax = std::max(jMax, j);
    }
    iMin = std::max(iMin - 1, 0);
    jMin = std::max(jMin - 1, 0);
    iMax = std::min(iMax + 1, m_cellsX - 1);
    jMax = std::min(jMax + 1, m_cellsY - 1);
    int32_t count = 0;
    for (int32_t i = iMin; i <= iMax; ++i) {
        const CellEntry* first = m_cells.data() + m_columnBegin[static_cast<size_t>(i)];
        const CellEntry* last = m_cells.data() + m_columnBegin[static_cast<size_t>(i) + 1];
        const CellEntry* cell =
            std::lower_bound(first, last, jMin, [](const CellEntry& c, int32_t row) { return c.j < row; });
        for (; cell != last && cell->j <= jMax; ++cell) {
            if (count + cell->count >= kMaxPerCell)
                return count;
            std::memcpy(out + count, m_cellTriangles.data() + cell->begin,
                        static_cast<size_t>(cell->count) * sizeof(int32_t));
            count += cell->count;
        }
    }
    return count;
}
