#include "SceneTestSupport.h"

namespace scenetest {

CPMaterial* MakeTestMaterial(const MaterialRequest& request)
{
    // Effects and textures play no part here; the material stands for its request by its identity.
    return new CPMaterial(request.layer, {}, {});
}

} // namespace scenetest
