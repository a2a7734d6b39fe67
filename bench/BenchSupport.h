#pragma once
// What the benchmarks of drawing and interface code stand on: the in-memory device installed as the renderer's
// device, and a scratch game folder with the font "small", served while it lives.

#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/NullDeviceSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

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
