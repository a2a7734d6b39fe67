#pragma once
// What the tests that look at the sample game's frames share: a copy of the built game folder that starts at the
// main menu on a 1024 x 768 window, counting a frame's pixels of a kind, and keeping the last frame of a race's
// countdown.

#include "InProcessGame.h"
#include "Level/Level.h"
#include "Platform/Gfx/GfxTypes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

/// Copies the built game folder to `game`, without the intro film (the main menu shows at once), its window
/// 1024 x 768 and no launcher.
inline void CopySampleGame(const std::filesystem::path& game)
{
    std::filesystem::copy(VX_GAME_FOLDER, game, std::filesystem::copy_options::recursive);
    std::filesystem::remove(game / "Data" / "Video" / "intro.avi");
    std::ofstream(game / "config.cfg", std::ios::binary | std::ios::trunc)
        << "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
}

/// The pixels of a 1024-wide frame in [x0, x1) x [y0, y1) that are of a kind.
inline int CountPixels(const std::vector<D3DCOLOR>& frame, int x0, int x1, int y0, int y1, bool (*kind)(D3DCOLOR))
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += kind(frame[static_cast<size_t>(y) * 1024 + x]);
    return n;
}

/// Whether a pixel shows the colour `expected` (0xRRGGBB), each channel within 2: the sample's interface looks are
/// flat colours.
inline bool NearColour(uint32_t expected, D3DCOLOR pixel)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((expected >> shift) & 0xFF) - static_cast<int>((pixel >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

/// A pixel of the interface's texts, whose glyphs are white.
inline bool Glyph(D3DCOLOR pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && (pixel & 0xFF) > 0xC0;
}

/// Has `probe` keep in `frame` the last frame drawn while a race's cars were held at the start: the countdown's, up
/// to its last pass, however few passes the countdown took. The frame drawn in a pass is read back in the next one
/// and handed to `beforeRead` in the pass after that, so the script that quits must let two passes go by after the
/// cars are let go.
inline void KeepLastCountdownFrame(FrameProbe& probe, std::vector<D3DCOLOR>& frame)
{
    probe.beforeRead = [&probe, &frame, held = std::vector<bool>()](int pass) mutable {
        const CPLevel* level = GetLevel();
        held.push_back(level && !level->raceStarted); // held[n - 1]: in pass n, before the renderer drew it
        if (pass > 2 && held[static_cast<size_t>(pass - 3)])
            frame = probe.frame;
    };
}
