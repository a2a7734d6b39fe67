#pragma once
// CPBurstShot: an effect at a point. Its launch hands a burst of particles of one type to the particle manager,
// flying out in all directions, and the shot is over at once. Parameters: 0 particle type, 1 count, 2 speed,
// 3 size, 4 life, then the sound.

#include "Vehicles/Shot.h"

class CPBurstShot : public CPShot {
public:
    /// Bursts larger than this are cut to it: one launch must not stall the frame.
    static constexpr int32_t kMaxCount = 256;

    explicit CPBurstShot(const std::string& shotName);

    int32_t ObjectSize() const override { return sizeof(*this); }

    CPShot* Clone() const override;
    /// Always false: the particles live on in the particle manager.
    bool IsAlive() override { return false; }
    /// False (nothing changed, logged) for fewer than 6 parameters.
    bool SetParams(const std::vector<std::string>& params) override;
    /// Spawns the burst at the position; without a particle manager nothing is spawned.
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override;

    const std::string& GetParticleType() const { return m_type; }
    int32_t GetCount() const { return m_count; }

private:
    std::vector<std::string> m_params;
    std::string m_type;
    int32_t m_count = 0;
    float m_speed = 0;
    float m_size = 0;
    float m_life = 0;
};
