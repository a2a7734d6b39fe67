/*
 * Keeps the installed race level in one file-scope pointer, which GetRaceLevel reads and
 * SetRaceLevel replaces, and gives the default camera-eye lookup.
 */
#include "Vehicles/RaceLevel.h"

#include "Render/Camera.h"
#include "Render/PerspectiveCamera.h"

namespace {
RaceLevel* g_raceLevel = nullptr;
}

RaceLevel* GetRaceLevel() { return g_raceLevel; }

void SetRaceLevel(RaceLevel* level) { g_raceLevel = level; }

Vector3 RaceLevel::GetCameraEye() const
{
    const CPCamera* camera = GetCamera();
    const CountedPtr<CPPerspectiveCamera> eye = camera ? camera->GetMainCamera() : nullptr;
    // A missing chase camera or main camera yields the zero vector.
    return eye ? eye->m_eye : Vector3{};
}
