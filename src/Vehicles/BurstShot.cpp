#include "Vehicles/BurstShot.h"

#include "Base/Log.h"
#include "Core/Random.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"

#include <cmath>
#include <limits>

namespace {
constexpr size_t kParamCount = 6; // five of the burst's own, then the sound
// Speeds (units a second), sizes (units) and lives (seconds) beyond these come only from a broken line.
constexpr float kMaxSpeed = 10000.0f;
constexpr float kMaxSize = 1000.0f;
constexpr float kMaxLife = 3600.0f;
} // namespace

CPBurstShot::CPBurstShot(const std::string& shotName) : CPShot(shotName)
{
    SetVisible(false); // nothing of its own to draw
}

CPShot* CPBurstShot::Clone() const
{
    auto* copy = new CPBurstShot(GetShotName());
    if (!m_params.empty())
        copy->SetParams(m_params);
    return copy;
}

bool CPBurstShot::SetParams(const std::vector<std::string>& params)
{
    if (params.size() < kParamCount) {
        LogError("CPBurstShot: \"%s\" needs %zu parameters, has %zu\n", GetShotName().c_str(), kParamCount,
                 params.size());
        return false;
    }
    // The whole list is checked before anything changes, so a refused list leaves the shot as it was.
    int32_t count = 0;
    float speed = 0, size = 0, life = 0;
    if (!ReadParam(params[1], "count", 0, std::numeric_limits<int32_t>::max(), count) ||
        !ReadParam(params[2], "speed", 0.0f, kMaxSpeed, speed) || !ReadParam(params[3], "size", 0.0f, kMaxSize, size) ||
        !ReadParam(params[4], "life", 0.0f, kMaxLife, life))
        return false;
    if (count > kMaxCount) {
        LogError("CPBurstShot: \"%s\" asks for %d particles; %d are spawned\n", GetShotName().c_str(), count,
                 kMaxCount);
        count = kMaxCount;
    }
    m_params = params;
    m_type = params[0];
    m_count = count;
    m_speed = speed;
    m_size = size;
    m_life = life;
    return CPShot::SetParams(params);
}

void CPBurstShot::Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner)
{
    CPShot::Launch(position, direction, speed, owner);
    CPParticlesManager* particles = GetParticlesManager();
    if (!particles || !std::isfinite(position.x + position.y + position.z))
        return;
    ParticleSpawn record;
    record.typeName = m_type;
    record.position = position;
    record.size = m_size;
    record.life = m_life;
    record.fade = true;
    for (int32_t i = 0; i < m_count; ++i) {
        // A direction spread evenly over the sphere: height first, then the angle around.
        const float z = 2.0f * RandomFraction() - 1.0f;
        const float around = 2.0f * kPi * RandomFraction();
        const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
        record.velocity = Vector3{r * std::cos(around), r * std::sin(around), z} * m_speed;
        particles->AddParticle(record);
    }
}
