/*
 * Update invokes the bound member call and does nothing for a null target.
 */
#include "Core/ObjUpdater.h"

void CPObjUpdater::Update()
{
    if (m_call)
        m_call();
}
