#pragma once
// The race HUD's pictures: weapons, mines, armour, engines, equipment, the super weapon's charges, the ammunition
// and heat bars' segments and the aiming cursors, drawn at build time into one texture.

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

} // namespace samplebuilder
