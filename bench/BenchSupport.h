#pragma once
// What the benchmarks of drawing and interface code stand on: the in-memory device installed as the renderer's
// device, a scratch game folder with the font "small", served while it lives, and the reference for rebuilding
// a mesh of quads.

#include "Platform/FileSystem/PathResolver.h"
#include "Render/MeshVertex.h"
#include "TestSupport/NullDeviceSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

/// The in-memory device opened on a windowed 32-bit back buffer and installed while it lives.
struct BenchNullDevice {
    BenchNullDevice(UINT width, UINT height, bool logging)
    {
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.Windowed = 1;
        device = InstallNullDevice(p, logging);
    }
    ~BenchNullDevice() { RemoveNullDevice(device); }
    BenchNullDevice(const BenchNullDevice&) = delete;
    BenchNullDevice& operator=(const BenchNullDevice&) = delete;

    NullDevice* device = nullptr;
};

/// The folder `name` under the system's temporary folder with Data/Fonts (the font "small": 16 x 16 cells, 9
/// pixels wide) and an empty Data/Interface for the benchmark's layouts; the path resolver's root while it lives,
/// removed afterwards.
struct BenchGameFolder {
    explicit BenchGameFolder(const std::string& name)
    {
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(path / "Data/Fonts");
        std::filesystem::create_directories(path / "Data/Interface");
        std::ofstream(path / "Data/Fonts/fonts.dat") << "small\t2\n";
        std::ofstream font(path / "Data/Fonts/small.fnt");
        font << "width\t256\nheight\t256\nx\t16\ny\t16\nspace\t4\n";
        for (int c = 33; c < 127; ++c)
            font << static_cast<char>(c) << "\t9\n";
        oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(path);
    }
    ~BenchGameFolder()
    {
        GetPathResolver().SetRoot(oldRoot);
        std::filesystem::remove_all(path);
    }
    BenchGameFolder(const BenchGameFolder&) = delete;
    BenchGameFolder& operator=(const BenchGameFolder&) = delete;

    std::filesystem::path path, oldRoot;
};

/// Reference for a rebuilt mesh of `quads` quads: the bytes of its vertices copied twice (as the local and the
/// world mesh) and its indices written.
inline void CopyQuadMeshLoop(benchmark::State& state, size_t quads)
{
    std::vector<MeshVertex> from(4 * quads), local(4 * quads), world(4 * quads);
    std::vector<uint16_t> indices(6 * quads);
    for (auto _ : state) {
        std::memcpy(local.data(), from.data(), from.size() * sizeof(MeshVertex));
        std::memcpy(world.data(), local.data(), local.size() * sizeof(MeshVertex));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(i);
        benchmark::ClobberMemory();
    }
}
