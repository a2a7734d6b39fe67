#include "Vehicles/LevelCollision.h"

#include "Base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// g <= 0: p lies on the right of (or on) the directed edge a -> b.
inline float EdgeSide(Vector3 p, Vector3 a, Vector3 b) { return (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x); }

// A float cell coordinate made safe to truncate: NaN gives 0, huge values stop at the grid's edge.
int32_t ClampCell(float f, int32_t cells)
{
    if (!(f > 0.0f))
        return 0;
    const float last = static_cast<float>(cells - 1);
    return f >= last ? cells - 1 : static_cast<int32_t>(f);
}

// Cells are numbered below 2^15 (kMaxExtent / kCellSize + 10): a listing packs into 8 bytes, which matters for
// the hundreds of thousands a large level makes.
struct Listing {
    int16_t i, j;
    int32_t triangle;
};
// The cells a triangle is tested against: [iBegin, iEnd) x [jBegin, jEnd).
struct CellRange {
    int16_t iBegin = 0, iEnd = 0, jBegin = 0, jEnd = 0;
};
static_assert(LevelCollisionMesh::kMaxExtent / LevelCollisionMesh::kCellSize + 10 < 32767);

// A stable counting sort on one coordinate of the cell, in [0, range).
template <int16_t Listing::*Key>
void CountingSort(const std::vector<Listing>& from, std::vector<Listing>& to, int32_t range)
{
    std::vector<size_t> start(static_cast<size_t>(range) + 1, 0);
    for (const Listing& l : from)
        ++start[static_cast<size_t>(l.*Key) + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    to.resize(from.size());
    for (const Listing& l : from)
        to[start[static_cast<size_t>(l.*Key)]++] = l;
}

// Orders by column i, then row j, keeping the listing order among equal cells; linear where a comparison sort
// of the hundreds of thousands of listings of a large level is not.
void SortByCell(std::vector<Listing>& listings, int32_t cellsX, int32_t cellsY)
{
    std::vector<Listing> byRow;
    CountingSort<&Listing::j>(listings, byRow, cellsY);
    CountingSort<&Listing::i>(byRow, listings, cellsX);
}

// The overlap tests, inlined into the grid build, which runs them for every cell around every triangle.
[[gnu::always_inline]] inline bool InTriangle(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3)
{
    const bool clockwise = EdgeSide(p, t1, t2) <= 0 && EdgeSide(p, t2, t3) <= 0 && EdgeSide(p, t3, t1) <= 0;
    return clockwise || (EdgeSide(p, t1, t3) <= 0 && EdgeSide(p, t3, t2) <= 0 && EdgeSide(p, t2, t1) <= 0);
}

[[gnu::always_inline]] inline bool Cross(Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4)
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

[[gnu::always_inline]] inline bool Overlaps(float x0, float y0, float x1, float y1, Vector3 t1, Vector3 t2, Vector3 t3)
{
    const Vector3 c0{x0, y0, 0}, c1{x1, y0, 0}, c2{x0, y1, 0}, c3{x1, y1, 0};
    // Apart from the triangle's bounding box, no vertex lies in the square and no edge pair shares an x or y
    // range, so only the corner test can answer (rounding and flat triangles let it, exactly as before); most
    // cells tested around a triangle are such, and this skips their twelve edge pairs.
    const float left = std::min({t1.x, t2.x, t3.x}), right = std::max({t1.x, t2.x, t3.x});
    const float low = std::min({t1.y, t2.y, t3.y}), high = std::max({t1.y, t2.y, t3.y});
    if (std::max(x0, x1) < left || std::min(x0, x1) > right || std::max(y0, y1) < low || std::min(y0, y1) > high) {
        for (const Vector3& c : {c0, c1, c2, c3})
            if (InTriangle(c, t1, t2, t3))
                return true;
        return false;
    }
    for (const Vector3& t : {t1, t2, t3})
        if (t.x >= x0 && t.x <= x1 && t.y >= y0 && t.y <= y1)
            return true;
    for (const Vector3& c : {c0, c1, c2, c3})
        if (InTriangle(c, t1, t2, t3))
            return true;
    const Vector3 squareEdges[4][2] = {{c0, c1}, {c1, c3}, {c2, c3}, {c2, c0}};
    const Vector3 triangleEdges[3][2] = {{t1, t2}, {t2, t3}, {t3, t1}};
    for (const auto& s : squareEdges)
        for (const auto& t : triangleEdges)
            if (Cross(s[0], s[1], t[0], t[1]))
                return true;
    return false;
}

} // namespace

bool PointInTriangle2D(Vector3 p, Vector3 t1, Vector3 t2, Vector3 t3) { return InTriangle(p, t1, t2, t3); }

bool SegmentsCross2D(Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4) { return Cross(p1, p2, p3, p4); }

bool SquareOverlapsTriangle(float x0, float y0, float x1, float y1, Vector3 t1, Vector3 t2, Vector3 t3)
{
    return Overlaps(x0, y0, x1, y1, t1, t2, t3);
}

void LevelCollisionMesh::Clear()
{
    m_origin = {};
    m_build = 0;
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
    static uint32_t builds = 0;
    m_build = ++builds != 0 ? builds : ++builds;

    m_triangles.assign(triangleCount, LevelTriangle{});
    m_validIndices.reserve(3 * triangleCount);
    const auto vertexCount = static_cast<int32_t>(m_vertices.size());
    int32_t badTriangles = 0;
    auto at = [this](int32_t index) {
        const LevelVertex& v = m_vertices[static_cast<size_t>(index)];
        return Vector3{v.x, v.y, v.z};
    };
    // First the cells each triangle is tested against (those around its vertices), whose total bounds the
    // listings: reserved once, the list is never copied as it grows, and untouched room costs no memory.
    std::vector<CellRange> ranges(triangleCount);
    size_t tested = 0;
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
        int32_t iMin = m_cellsX, iMax = -1, jMin = m_cellsY, jMax = -1;
        for (const Vector3& t : {at(a), at(b), at(c)}) {
            int32_t i, j;
            CellOf(t, i, j);
            iMin = std::min(iMin, i);
            iMax = std::max(iMax, i);
            jMin = std::min(jMin, j);
            jMax = std::max(jMax, j);
        }
        CellRange& r = ranges[k];
        r.iBegin = static_cast<int16_t>(std::max(iMin - 1, 0));
        r.iEnd = static_cast<int16_t>(std::min(iMax + 1, m_cellsX - 1));
        r.jBegin = static_cast<int16_t>(std::max(jMin - 1, 0));
        r.jEnd = static_cast<int16_t>(std::min(jMax + 1, m_cellsY - 1));
        if (r.iEnd > r.iBegin && r.jEnd > r.jBegin)
            tested += static_cast<size_t>(r.iEnd - r.iBegin) * static_cast<size_t>(r.jEnd - r.jBegin);
    }
    std::vector<Listing> listings;
    listings.reserve(tested);
    for (size_t k = 0; k < triangleCount; ++k) {
        const LevelTriangle& triangle = m_triangles[k];
        if (triangle.index[0] < 0)
            continue;
        const Vector3 t1 = at(triangle.index[0]), t2 = at(triangle.index[1]), t3 = at(triangle.index[2]);
        const CellRange& r = ranges[k];
        for (int16_t i = r.iBegin; i < r.iEnd; ++i)
            for (int16_t j = r.jBegin; j < r.jEnd; ++j) {
                const float x0 = m_origin.x + kCellSize * static_cast<float>(i);
                const float y0 = m_origin.y + kCellSize * static_cast<float>(j);
                if (Overlaps(x0, y0, x0 + kCellSize, y0 + kCellSize, t1, t2, t3))
                    listings.push_back({i, j, static_cast<int32_t>(k)});
            }
    }
    if (badTriangles > 0)
        LogError("Physics: %d level triangles name vertices past the %d there are; they are left out", badTriangles,
                 vertexCount);

    // Listed in triangle order; counting sorts by row, then by column, keep that order inside each cell.
    SortByCell(listings, m_cellsX, m_cellsY);
    size_t cellCount = 0;
    for (size_t n = 0; n < listings.size(); ++n)
        cellCount += n == 0 || listings[n].i != listings[n - 1].i || listings[n].j != listings[n - 1].j;
    m_cells.reserve(cellCount);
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
    return Query(CellsFor(boxMin, boxMax), out);
}

LevelCollisionMesh::QueryCells LevelCollisionMesh::CellsFor(const Vector3& boxMin, const Vector3& boxMax) const
{
    if (Empty())
        return {};
    // Cells grow with the coordinates, so the box's corners bound the cells of every point in it.
    int32_t iMin, iMax, jMin, jMax;
    CellOf(boxMin, iMin, jMin);
    CellOf(boxMax, iMax, jMax);
    if (iMin > iMax)
        std::swap(iMin, iMax);
    if (jMin > jMax)
        std::swap(jMin, jMax);
    return {m_build, std::max(iMin - 1, 0), std::min(iMax + 1, m_cellsX - 1), std::max(jMin - 1, 0),
            std::min(jMax + 1, m_cellsY - 1)};
}

int32_t LevelCollisionMesh::Query(const QueryCells& cells, int32_t* out) const
{
    // Only this grid's own blocks are read; anything else lists nothing.
    if (Empty() || cells.build != m_build || cells.iMin < 0 || cells.jMin < 0 || cells.iMax >= m_cellsX ||
        cells.jMax >= m_cellsY)
        return 0;
    const int32_t iMin = cells.iMin, iMax = cells.iMax, jMin = cells.jMin, jMax = cells.jMax;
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
