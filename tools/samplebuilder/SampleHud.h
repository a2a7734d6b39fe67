#pragma once
// The race HUD's pictures: weapons, mines, armour, engines, equipment, the super weapon's charges, the ammunition
// and heat bars' segments and the aiming cursors, drawn at build time into one texture; and the race map's picture
// of the lap, drawn from the level's race line into a texture of its own.

#include <cstdint>
#include <vector>

namespace samplebuilder {

/// One picture of hud.tga: the name it is drawn for and its rectangle in texture pixels. Each is drawn at the size
/// of the windows that show it in Data/Interface/hud1024.int, whose texture rectangles are these, so that the
/// interface's point filtering shows it pixel for pixel.
struct HudIcon {
    const char* name;
    int x, y, w, h;
};

/// Every picture of hud.tga; a name ending in "_off" is the dimmed look of the name before it.
const std::vector<HudIcon>& HudIcons();

/// hud.tga: 256x256, the pictures of HudIcons at their rectangles, transparent everywhere else.
std::vector<uint8_t> HudTexture();

/// A point of the race line in the level's ground plane.
struct LapPoint {
    double x, y;
};

/// The race map's picture: its size in pixels, the margin kept clear round the lap inside it, and the looks of its
/// dots and health bars, each a cell of racemap.tga (x, y, size).
constexpr int kRaceMapWidth = 205, kRaceMapHeight = 200, kRaceMapMargin = 12;
constexpr int kRaceMapCellsY = 208, kRaceMapCell = 8;

/// racemap.tga: 256x256. At the top left the race map's picture of the lap, a dark glass with a frame, the race line
/// drawn as a road and a bar across it from one start post to the other; below it, at kRaceMapCellsY, cells
/// of one colour each: the player's dot, an opponent's dot, a health bar's fill and its back. The lap is fitted into
/// the picture as the race map script places the cars' dots: the race line's bounding box, with its middle in the
/// picture's middle and uniformly scaled so that it fills the picture less the margin; the level's x runs right and
/// its y runs up.
std::vector<uint8_t> RaceMapTexture(const std::vector<LapPoint>& lap, const LapPoint start[2]);

} // namespace samplebuilder
