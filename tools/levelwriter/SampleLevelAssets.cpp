/*
 * Builds the sample level's mesh files and terrain textures in memory and writes them under the
 * game folder. Part makes a canned box with a physics box of the same size, File wraps objects
 * into a file record, and Ribbon and Grid generate triangle meshes. WriteSampleLevelAssets
 * serialises each file through WriteP3d and hands the bytes to Save, which leaves a file alone
 * when its bytes on disk already match. Textures come from Picture, which fills a B, G, R, A
 * buffer from a colour function and encodes it with EncodeDds. The first write that fails stops
 * the run with `error` set.
 */
#include "levelwriter/SampleLevelAssets.h"

#include "Platform/FileSystem/AtomicWrite.h"
#include "levelwriter/LevelWriter.h"
#include "scenewriters/SceneWriters.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

namespace levelwriter {

namespace sw = scenewriters;

namespace {

// Stores v little-endian at byte offset `at`; `out` must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The y extent goes to size3 and the z extent to size2, so callers pass x, y, z in world order.
sw::ShapeRecord Box(float x, float y, float z, float mass)
{
    sw::ShapeRecord shape;
    shape.size1 = x;
    shape.size2 = z;
    shape.size3 = y;
    shape.mass = mass;
    return shape;
}

sw::P3dObject Part(const std::string& name, Vector3 centre, Vector3 half)
{
    sw::P3dObject object;
    object.name = name;
    object.mesh = sw::CannedBox(centre, half);
    // Physics takes full extents from the half sizes, e.g. half (0.75, 0.75, 0.75) gives a 1.5
    // box; the mass of -1 stays unless a caller replaces it, as the crate does.
    object.physics = Box(half.x * 2, half.y * 2, half.z * 2, -1);
    return object;
}

sw::P3dFile File(std::vector<sw::P3dObject> objects) { return {0, std::move(objects), std::nullopt}; }

sw::P3dFile Tree()
{
    sw::P3dObject trunk = Part("trunk", {0, 0, 1.5f}, {0.3f, 0.3f, 1.5f});
    // The trunk spans z 0 to 3 and the crown, its child, z 3 to 6, so the crown sits on the trunk.
    trunk.children.push_back(Part("crown", {0, 0, 4.5f}, {1.8f, 1.8f, 1.5f}));
    return File({trunk});
}

/// Two posts and a bar over the track, across Y: the race crosses it along X on the start straight.
sw::P3dFile Gate(const std::string& name)
{
    sw::P3dObject left = Part(name, {0, 13, 2.5f}, {0.4f, 0.4f, 2.5f});
    left.children.push_back(Part(name + "_post", {0, -13, 2.5f}, {0.4f, 0.4f, 2.5f}));
    // The bar's half length of 13.4 reaches the posts' outer faces (13 + 0.4), and its underside
    // at 4.9 overlaps the posts' tops at 5.0.
    left.children.push_back(Part(name + "_bar", {0, 0, 5.2f}, {0.3f, 13.4f, 0.3f}));
    return File({left});
}

/// A ribbon `width` wide along the sample stadium at height z, one quad per `step` units of the lap.
sw::Mesh Ribbon(float width, float z, float step)
{
    // These match the default stadium, so the ribbon ignores the level's own straight and radius.
    const float straight = 500, radius = 150;
    const double lap = 2.0 * straight + 2.0 * std::numbers::pi * radius;
    // Example: lap = 1000 + 300π ≈ 1942.5, so a step of 10 gives count = 195 quads.
    const int count = int(std::ceil(lap / step));
    sw::Mesh mesh;
    // count + 1 cross-sections: the last one lies at u = lap, repeating the first point so the
    // strip closes without wrapping its indices.
    for (int i = 0; i <= count; ++i) {
        const double u = lap * i / count;
        const Vector3 p = StadiumPoint(straight, radius, u);
        // The point half a unit ahead gives the local direction; side is that direction turned a
        // quarter turn in the ground plane, then scaled to half the width.
        const Vector3 q = StadiumPoint(straight, radius, u + 0.5);
        Vector3 side{-(q.y - p.y), q.x - p.x, 0};
        const float length = std::sqrt(side.x * side.x + side.y * side.y);
        side = side * (width / 2 / length);
        // v grows one unit per 10 units of lap, so the road texture repeats every 10 units along
        // the track.
        const float v = float(u / 10.0);
        mesh.vertices.push_back(sw::VertexBuilder().Position(p.x + side.x, p.y + side.y, z).Uv(0, v).Diffuse(
            0xFF505058));
        mesh.vertices.push_back(sw::VertexBuilder().Position(p.x - side.x, p.y - side.y, z).Uv(1, v).Diffuse(
            0xFF505058));
    }
    for (int i = 0; i < count; ++i) {
        // Indices fit 16 bits while 2 * count + 3 stays under 65536; with count 195 the largest is
        // 393.
        const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
    }
    return mesh;
}

/// A flat grid of `cell`-unit squares at z = 0 over x in [-halfX, halfX], y in [-halfY, halfY].
sw::Mesh Grid(float halfX, float halfY, float cell)
{
    // Example: Grid(460, 210, 10) gives nx = 92, ny = 42, so 93 × 43 = 3999 vertices, within
    // 16-bit indices.
    const int nx = int(std::lround(2 * halfX / cell)), ny = int(std::lround(2 * halfY / cell));
    sw::Mesh mesh;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            mesh.vertices.push_back(sw::VertexBuilder().Position(-halfX + cell * float(i), -halfY + cell * float(j), 0)
                                        .Uv(float(i), float(j)));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // a is the vertex at column i of row j, b the next one in that row, and c and d the
            // same two in row j + 1.
            const uint16_t a = uint16_t(j * (nx + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                           d = uint16_t(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    return mesh;
}

sw::P3dFile MeshFile(const std::string& name, sw::Mesh mesh)
{
    sw::P3dObject object;
    object.name = name;
    object.mesh = std::move(mesh);
    return File({object});
}

bool SameBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // A file that cannot be opened counts as different, so a missing file is written.
    std::ifstream in(path, std::ios::binary);
    return in && std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}) == bytes;
}

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (SameBytes(path, bytes))
        return true;
    // A failed directory creation is not reported here; it shows up as WriteFileAtomic failing.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!WriteFileAtomic(path, bytes.data(), bytes.size())) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

/// A picture of `size` pixels from a colour function of (x, y).
template <class F>
std::vector<uint8_t> Picture(uint32_t size, F colour)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
        }
    return EncodeDds(size, size, pixels.data());
}

} // namespace

std::vector<uint8_t> EncodeDds(uint32_t width, uint32_t height, const uint8_t* bgra)
{
    const size_t pixelBytes = size_t(width) * height * 4;
    // A 4-byte magic and a 124-byte header come before the pixels, which start at byte 128.
    std::vector<uint8_t> out(4 + 124 + pixelBytes, 0);
    out[0] = 'D', out[1] = 'D', out[2] = 'S', out[3] = ' ';
    Put32(out, 4, 124);
    Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, 12, height);
    Put32(out, 16, width);
    Put32(out, 20, width * 4);
    Put32(out, 76, 32);           // pixel format size
    Put32(out, 80, 0x40 | 0x1);   // RGB with alpha
    Put32(out, 88, 32);
    Put32(out, 92, 0x00FF0000);   // R
    Put32(out, 96, 0x0000FF00);   // G
    Put32(out, 100, 0x000000FF);  // B
    Put32(out, 104, 0xFF000000);  // A
    Put32(out, 108, 0x1000);      // a texture
    // With zero pixels nothing is copied, so `bgra` is not read.
    if (pixelBytes)
        std::copy(bgra, bgra + pixelBytes, out.begin() + 128);
    return out;
}

bool WriteSampleLevelAssets(const std::filesystem::path& game, std::string& error)
{
    sw::P3dFile crate = File({Part("crate", {0, 0, 0.75f}, {0.75f, 0.75f, 0.75f})});
    // The crate replaces Part's physics with a 20-mass box and also adds that box as an extra
    // shape.
    crate.objects[0].physics = Box(1.5f, 1.5f, 1.5f, 20);
    crate.objects[0].shapes.push_back(Box(1.5f, 1.5f, 1.5f, 20));
    sw::P3dFile stands = File({Part("stand_north", {0, 300, 4}, {200, 10, 4}), Part("stand_south", {0, -300, 4},
                                                                                    {200, 10, 4})});
    // Files are written in this order, and the first failure returns before later files are
    // written.
    const std::pair<const char*, sw::P3dFile> meshes[] = {
        {"tree.p3d", Tree()},
        {"rock.p3d", File({Part("rock", {0, 0, 0.6f}, {1.2f, 0.9f, 0.6f})})},
        {"crate.p3d", crate},
        {"track.p3d", MeshFile("track", Ribbon(24, 0.05f, 10))},
        {"checkpoint.p3d", Gate("checkpoint")},
        {"arrow_blue.p3d", Gate("arrow_blue")},
        {"flag.p3d", File({Part("flag", {0, 0, 2}, {0.1f, 0.1f, 2})})},
        {"level1.p3d", stands},
        {"land.p3d", MeshFile("land", sw::CannedQuad(10))},
        {"road_phys1.p3d", MeshFile("road_phys1", Grid(460, 210, 10))},
    };
    const std::filesystem::path meshFolder = game / "Data" / "Meshes";
    for (const auto& [name, file] : meshes)
        if (!Save(meshFolder / name, sw::WriteP3d(file).bytes, error))
            return false;
    const std::filesystem::path textures = game / "Data" / "Textures";
    // The colour map once over the level: grass with the stadium's sand; the detail map repeats every 5 units.
    const auto colour = Picture(64, [](uint32_t x, uint32_t y) {
        // Each pixel centre maps onto the level's default extent of -1500 to 1500; pixel 0 lands
        // at about -1476.6.
        const float wx = (float(x) + 0.5f) / 64 * 3000 - 1500, wy = (float(y) + 0.5f) / 64 * 3000 - 1500;
        const bool stadium = std::fabs(wx) < 460 && std::fabs(wy) < 210;
        return stadium ? 0xFFB09868u : 0xFF3C7834u;
    });
    const auto detail = Picture(16, [](uint32_t x, uint32_t y) {
        // Five grey levels from 112 to 144 in steps of 8; e.g. (1, 0) gives 7 % 5 = 2, so 128.
        const uint32_t v = 112 + ((x * 7 + y * 13) % 5) * 8;
        return 0xFF000000u | (v << 16) | (v << 8) | v;
    });
    // The detail map is written only when the colour map was written.
    return Save(textures / "level1" / "color.dds", colour, error) && Save(textures / "level1" / "detail1.dds", detail, error);
}

} // namespace levelwriter
