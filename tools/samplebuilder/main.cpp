// samplebuilder: assembles the sample game folder from the text sources in sample/.
//   samplebuilder SAMPLE GAME
// The build runs it when SAMPLE or the builder changed: GAME/Data is refreshed from SAMPLE/Data, and
// SAMPLE/packed.lua becomes the only file of the pack GAME/Data/game1.dat (as Data\Scripts\packed.lua). config.cfg
// and Actions.cfg are copied only when GAME has none: after the first run they belong to the player.

#include "Core/PackWriter.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Render/TgaWriter.h"
#include "levelwriter/LevelWriter.h"
#include "levelwriter/SampleLevelAssets.h"
#include "samplebuilder/SampleConfig.h"
#include "samplebuilder/SampleHud.h"
#include "samplebuilder/SampleInterface.h"
#include "samplebuilder/SampleIntro.h"
#include "samplebuilder/SampleSurfaces.h"
#include "scenewriters/AnimationWriters.h"
#include "scenewriters/SceneWriters.h"
#include "soundwriters/SampleRaceMusic.h"
#include "soundwriters/SampleSounds.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<uint8_t>> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Writes only what changed, so that an unchanged game folder keeps its files' times.
bool Refresh(const fs::path& target, const std::vector<uint8_t>& bytes)
{
    if (const auto old = ReadBytes(target); old && *old == bytes)
        return true;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error || !WriteFileAtomic(target, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "samplebuilder: cannot write %s\n", target.c_str());
        return false;
    }
    return true;
}

bool CopyFile(const fs::path& from, const fs::path& to)
{
    const auto bytes = ReadBytes(from);
    if (!bytes) {
        std::fprintf(stderr, "samplebuilder: cannot read %s\n", from.c_str());
        return false;
    }
    return Refresh(to, *bytes);
}

bool RefreshData(const fs::path& sample, const fs::path& game)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(sample / "Data", error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && !CopyFile(it->path(), game / "Data" / fs::relative(it->path(), sample / "Data")))
            return false;
    }
    if (error) {
        std::fprintf(stderr, "samplebuilder: cannot list %s: %s\n", (sample / "Data").c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

bool BuildPack(const fs::path& sample, const fs::path& game)
{
    const auto script = ReadBytes(sample / "packed.lua");
    if (!script) {
        std::fprintf(stderr, "samplebuilder: cannot read %s\n", (sample / "packed.lua").c_str());
        return false;
    }
    PackNode packed{"packed.lua", false, *script, {}};
    PackNode scripts{"Scripts", true, {}, {packed}};
    PackNode root{"Data", true, {}, {scripts}};
    std::vector<uint8_t> image;
    std::string reason;
    if (!BuildPackImage(root, image, reason)) {
        std::fprintf(stderr, "samplebuilder: cannot build game1.dat: %s\n", reason.c_str());
        return false;
    }
    return Refresh(game / "Data" / "game1.dat", image);
}

/// A picture of one colour (0xAARRGGBB) as a TGA file.
std::vector<uint8_t> SolidTga(uint32_t width, uint32_t height, uint32_t argb)
{
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    for (size_t i = 0; i < bgra.size(); i += 4)
        std::memcpy(&bgra[i], &argb, 4); // B, G, R, A in memory on a little-endian machine
    return EncodeTga(width, height, bgra.data());
}

/// The loading screen's background: red rising and green falling from the top row to the bottom one, so that
/// every row has its own colour and a smooth picture survives JPEG compression.
std::vector<uint8_t> LoadingBackground()
{
    constexpr int kSize = 256;
    std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kSize + x) * 3];
            p[0] = static_cast<uint8_t>(y);
            p[1] = static_cast<uint8_t>(255 - y);
            p[2] = 128;
        }
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &jpeg, kSize, kSize, 3, rgb.data(), 95);
    return jpeg;
}

/// The speed blur's mask: black in the middle of the screen, rising to white at the corners, so that the middle
/// (where the car is) stays sharp and the edges blur most.
std::vector<uint8_t> BlurMask()
{
    constexpr int kSize = 128;
    std::vector<uint8_t> bgra(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = (x + 0.5) / kSize * 2 - 1, dy = (y + 0.5) / kSize * 2 - 1;
            const double r = std::min(1.0, std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0));
            const auto v = static_cast<uint8_t>(r * r * 255.0 + 0.5);
            uint8_t* p = &bgra[(size_t(y) * kSize + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return EncodeTga(kSize, kSize, bgra.data());
}

/// The bolts' band: along u the bolt's length, across v a bright bluish core fading to black at both edges
/// (black adds nothing where the band is drawn additively), its width wavering along the length.
std::vector<uint8_t> BoltTexture()
{
    constexpr int kWidth = 128, kHeight = 32;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
            const double width = 0.12 + 0.05 * std::sin(u * 6.2832 * 5) * std::sin(u * 6.2832 * 3 + 1);
            const double offset = (v - 0.5) / width;
            const double glow = std::exp(-offset * offset);
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = static_cast<uint8_t>(std::min(255.0, 255.0 * glow * glow + 0.5));
            p[1] = static_cast<uint8_t>(std::min(255.0, 255.0 * glow * (0.5 + 0.5 * glow) + 0.5));
            p[2] = static_cast<uint8_t>(std::min(255.0, 255.0 * glow + 0.5));
        }
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &jpeg, kWidth, kHeight, 3, rgb.data(), 95);
    return jpeg;
}

// Pictures are drawn here rather than kept in the repository, which holds no binary files.
bool DrawTextures(const fs::path& game)
{
    const fs::path textures = game / "Data" / "Textures";
    return Refresh(textures / "error.tga", MakeErrorTexture()) &&
           Refresh(textures / "back2.jpg", LoadingBackground()) &&
           Refresh(textures / "load.tga", SolidTga(16, 16, 0xFFE8B030)) &&
           Refresh(textures / "demo.tga", SolidTga(16, 16, 0xFF40C040)) &&
           Refresh(textures / "beacon.tga", SolidTga(16, 16, 0xFFFFB020)) &&
           Refresh(textures / "blurmask_2.tga", BlurMask()) && Refresh(textures / "menu.tga", MenuTexture()) &&
           Refresh(textures / "flare.tga", FlareTexture()) &&
           Refresh(textures / "hud.tga", samplebuilder::HudTexture()) &&
           Refresh(textures / "razlom.jpg", BoltTexture());
}

/// A round blot of one colour whose alpha falls from the middle to the edge (`hard` keeps the middle solid).
std::vector<uint8_t> Blot(int size, uint32_t rgb, double hard)
{
    std::vector<uint8_t> bgra(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double a = r <= hard ? 1.0 : std::max(0.0, 1.0 - (r - hard) / (1.0 - hard));
            uint8_t* p = &bgra[(size_t(y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
            p[3] = static_cast<uint8_t>(a * 255.0 + 0.5);
        }
    return bgra;
}

/// The smoke atlas: 4 x 2 cells of 32 x 32, a puff that grows and thins from cell to cell.
std::vector<uint8_t> SmokeAtlas()
{
    constexpr int kCell = 32, kWidth = 4 * kCell, kHeight = 2 * kCell;
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4, 0);
    for (int cell = 0; cell < 8; ++cell) {
        const std::vector<uint8_t> puff = Blot(kCell, 0xB0B0B0, 0.1 + 0.08 * cell);
        const double thin = 1.0 - 0.1 * cell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const uint8_t* from = &puff[(size_t(y) * kCell + x) * 4];
                uint8_t* to = &bgra[(size_t(y + cell / 4 * kCell) * kWidth + x + cell % 4 * kCell) * 4];
                std::memcpy(to, from, 3);
                to[3] = static_cast<uint8_t>(from[3] * thin);
            }
    }
    return EncodeTga(kWidth, kHeight, bgra.data());
}

/// Textures of the particle types, the ground spots, the sky dome, its bodies and the clouds.
bool DrawParticleAndSkyTextures(const fs::path& game)
{
    const fs::path textures = game / "Data" / "Textures";
    auto blot = [](int size, uint32_t rgb, double hard) { return EncodeTga(size, size, Blot(size, rgb, hard).data()); };
    return Refresh(textures / "spark.tga", blot(16, 0xFFFFFF, 0.2)) &&
           Refresh(textures / "fire.tga", blot(32, 0xFFD080, 0.3)) &&
           Refresh(textures / "snow.tga", blot(8, 0xFFFFFF, 0.5)) &&
           Refresh(textures / "skid.tga", blot(32, 0x202020, 0.6)) && Refresh(textures / "smoke.tga", SmokeAtlas()) &&
           Refresh(textures / "sky.tga", SolidTga(16, 16, 0xFFFFFFFF)) &&
           Refresh(textures / "sun.tga", blot(64, 0xFFF0C0, 0.5)) &&
           Refresh(textures / "moon.tga", blot(64, 0xD0D8E0, 0.85)) &&
           Refresh(textures / "cloud.tga", blot(64, 0xFFFFFF, 0.2));
}

/// The sample car's ground shadow: a dark blot, solid in the middle.
bool DrawCarTextures(const fs::path& game)
{
    return Refresh(game / "Data" / "Textures" / "hawk_shadow.tga", EncodeTga(64, 64, Blot(64, 0x000000, 0.55).data()));
}

/// What the world and the cars are made of: ground, track, paints, tyres, glass and the scenery's materials.
bool DrawSurfaceTextures(const fs::path& game)
{
    for (const samplebuilder::SurfaceTexture& surface : samplebuilder::SurfaceTextures())
        if (!Refresh(game / "Data" / "Textures" / surface.name, surface.tga))
            return false;
    return true;
}

/// A player's settings file keeps its values, but a mass divisor of 0 or less is raised to the sample's 100.
bool RaiseWeightDivisor(const fs::path& game)
{
    const auto bytes = ReadBytes(game / "config.cfg");
    if (!bytes)
        return true;
    const std::string raised =
        samplebuilder::RaiseWeightDivisor(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return Refresh(game / "config.cfg", std::vector<uint8_t>(raised.begin(), raised.end()));
}

/// A player's bindings are theirs, but the actions the sample's scripts listen to are added when missing.
bool AddMissingActions(const fs::path& sample, const fs::path& game)
{
    const auto player = ReadBytes(game / "Actions.cfg");
    const auto ours = ReadBytes(sample / "Actions.cfg");
    if (!player || !ours)
        return static_cast<bool>(ours);
    const auto text = [](const std::vector<uint8_t>& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    const std::string merged = samplebuilder::AddMissingActions(text(*player), text(*ours));
    return Refresh(game / "Actions.cfg", std::vector<uint8_t>(merged.begin(), merged.end()));
}

bool CopyIfAbsent(const fs::path& sample, const fs::path& game, const char* name)
{
    std::error_code error;
    if (fs::exists(game / name, error))
        return true;
    return CopyFile(sample / name, game / name);
}

/// The game's level: the stadium with its pickups on the road.
levelwriter::SampleOptions SampleLevelOptions()
{
    levelwriter::SampleOptions options;
    options.pickups = true;
    return options;
}

/// The race map's picture, drawn from the level written beside it: its race line ("c_path", its Bezier pieces
/// walked in small steps) and its start posts.
bool DrawRaceMap(const fs::path& game)
{
    const levelwriter::Level level = levelwriter::SampleLevel(SampleLevelOptions());
    std::vector<samplebuilder::LapPoint> lap;
    for (const levelwriter::Spline& spline : level.splines) {
        if (spline.name != "c_path")
            continue;
        constexpr int kSteps = 24;
        for (const levelwriter::Segment& s : spline.segments)
            for (int i = 0; i < kSteps; ++i) {
                const double t = double(i) / kSteps, u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                lap.push_back({a * s.p0.x + b * s.c1.x + c * s.c2.x + d * s.p3.x,
                               a * s.p0.y + b * s.c1.y + c * s.c2.y + d * s.p3.y});
            }
    }
    samplebuilder::LapPoint start[2] = {};
    int posts = 0;
    for (const levelwriter::Object& object : level.objects)
        for (int side = 0; side < 2; ++side)
            if (object.name == (side == 0 ? "stolb_start_left" : "stolb_start_right")) {
                start[side] = {object.position.x, object.position.y};
                ++posts;
            }
    if (lap.empty() || posts != 2) {
        std::fputs("samplebuilder: the sample level lacks the race line or a start post for the race map\n", stderr);
        return false;
    }
    return Refresh(game / "Data" / "Textures" / "racemap.tga", samplebuilder::RaceMapTexture(lap, start));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: samplebuilder SAMPLE GAME\n", stderr);
        return 2;
    }
    const fs::path sample = argv[1];
    const fs::path game = argv[2];
    std::string error;
    const bool built = RefreshData(sample, game) && BuildPack(sample, game) && DrawTextures(game) &&
                       DrawParticleAndSkyTextures(game) &&
                       CopyIfAbsent(sample, game, "config.cfg") && CopyIfAbsent(sample, game, "Actions.cfg") &&
                       AddMissingActions(sample, game) &&
                       DrawCarTextures(game) && DrawSurfaceTextures(game) && DrawRaceMap(game) &&
                       RaiseWeightDivisor(game);
    if (built && !(scenewriters::WriteSampleMeshes(game, error) && scenewriters::WriteSampleAnimations(game, error) &&
                   soundwriters::WriteSampleSounds(game, error) && WriteSampleFonts(game, error) &&
                   soundwriters::WriteSampleRaceMusic(game, error) && WriteSampleIntro(game, error) &&
                   levelwriter::WriteSampleLevel(game, error, "level1", SampleLevelOptions()) &&
                   levelwriter::WriteSampleLevelAssets(game, error))) {
        std::fprintf(stderr, "samplebuilder: %s\n", error.c_str());
        return 1;
    }
    return built ? 0 : 1;
}
