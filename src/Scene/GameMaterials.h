#pragma once
// The game's materials as the scene asks for them: the material manager's shared materials and the renderer's
// planar-shadow material. Without those singletons (tools, tests without a renderer) objects go without.

#include "Core/Object.h"

#include <cstdint>
#include <string>
#include <vector>

class CPMaterial;

CountedPtr<CPMaterial> GameMaterial(int32_t layer, const std::string& effect, const std::vector<std::string>& textures);
CountedPtr<CPMaterial> GameShadowMaterial();
