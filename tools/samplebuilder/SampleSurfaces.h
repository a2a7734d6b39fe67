#pragma once
// The textures the sample's world and cars wear: the ground, the track, each car's paint, tyres, glass and the
// scenery's wood, stone, bark, leaves, metal and markers. The error texture stays the stand-in for what is missing.

#include <cstdint>
#include <string>
#include <vector>

namespace samplebuilder {

struct SurfaceTexture {
    std::string name; ///< file name under Data\Textures
    std::vector<uint8_t> tga;
};

/// Every surface texture of the sample, drawn afresh (the same bytes at every call).
std::vector<SurfaceTexture> SurfaceTextures();

} // namespace samplebuilder
