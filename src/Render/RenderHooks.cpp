/*
 * Returns one process-wide hook table, built on the first call.
 */
#include "Render/RenderHooks.h"

RenderHooks& GetRenderHooks()
{
    static RenderHooks hooks;
    return hooks;
}
