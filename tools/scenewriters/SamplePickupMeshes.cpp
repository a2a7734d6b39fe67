// The pickups that lie on the sample level's road: a floating block over a flat glow that marks its kind. The glow
// is wide so that a car driving over it touches the pickup; neither part collides with anything.

#include "scenewriters/SceneWriters.h"

#include <utility>

namespace scenewriters {

namespace {

/// The block's half size and height of its centre: a car's body passes through it.
constexpr float kBlockHalf = 0.6f;
constexpr float kBlockHeight = 0.9f;
/// Half the side of the glow on the road.
constexpr float kGlowHalf = 4.0f;

P3dFile Pickup(const std::string& name, const std::string& marker)
{
    P3dObject block;
    block.name = name;
    block.mesh = CannedBox({0, 0, kBlockHeight}, {kBlockHalf, kBlockHalf, kBlockHalf});
    P3dObject glow;
    glow.name = marker;
    glow.mesh = CannedQuad(kGlowHalf);
    glow.position = {0, 0, 0.05f};
    block.children.push_back(std::move(glow));
    return {0, {std::move(block)}, std::nullopt};
}

} // namespace

std::vector<std::pair<std::string, P3dFile>> SamplePickupMeshes()
{
    // The marker children are what tells the kinds apart (the repair kit goes by its own name as well).
    return {
        {"bonus_remont.p3d", Pickup("bonus_remont", "remont")},
        {"bonus_fast.p3d", Pickup("bonus_fast", "glow3")},
        {"bonus_slow.p3d", Pickup("bonus_slow", "glow2")},
        {"bonus_plus.p3d", Pickup("bonus_plus", "glow4")},
        {"bonus_minus.p3d", Pickup("bonus_minus", "glow6")},
        {"bonus_gloom.p3d", Pickup("bonus_gloom", "portal_a")},
    };
}

} // namespace scenewriters
