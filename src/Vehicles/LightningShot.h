#pragma once
// CPLightningShot: a bolt drawn as a camera-facing band that grows from its launch point at its own speed until
// it meets a car (which it damages when the pool steps it) or has travelled its range. Parameters: 0 side word,
// 1 bolt speed, 2 damage (replaced by the speed of a launch at 0 or more), 3 half width, 4 texture, 5 effect,
// 6 render layer, 7 hit effect, optionally 8 the range (a weapon's shot must reach what its gun aims at), then the
// sound. The bolt flies at its bolt speed whatever speed it is launched with.

#include "Vehicles/Shot.h"

class CPLightningShot : public CPShot {
public:
    /// How far a bolt reaches before it is over when its parameters give no range.
    static constexpr float kRange = 20.0f;

    explicit CPLightningShot(const std::string& shotName);
    ~CPLightningShot() override;

    int32_t ObjectSize() const override { return sizeof(*this); }

    /// A bolt with the same parameters, band, material and sound.
    CPShot* Clone() const override;
    /// Steps the bolt; a car it meets takes the bolt's damage before the hit is let go.
    bool IsAlive() override;
    /// False (nothing changed, logged) for fewer than 9 parameters or a range given that is not above 0.
    bool SetParams(const std::vector<std::string>& params) override;
    /// Starts the bolt afresh from `position`; a `speed` of 0 or more becomes its damage, a negative one gives it
    /// the third parameter's.
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override;
    /// One frame: 1 while flying, 0 when it hit (`hit` is the object met), -1 once past its range.
    int32_t Step(CountedPtr<CPGameObject>& hit);

    float GetBoltSpeed() const { return m_boltSpeed; }
    /// What a hit deals: the last launch's speed when that was 0 or more, else the third parameter.
    float GetDamage() const { return m_damage; }
    float GetTravelled() const { return m_travelled; }
    float GetRange() const { return m_range; }
    const std::string& GetHitEffect() const { return m_hitEffect; }
    const Vector3& GetStart() const { return m_start; }
    /// Where the last hit met the car.
    const Vector3& GetHitPoint() const { return m_hitPoint; }

private:
    std::vector<std::string> m_params; ///< as last accepted, so that clones read the same
    float m_boltSpeed = 0;
    float m_damage = 0;
    float m_listedDamage = 0; ///< the third parameter's, which a launch below 0 deals
    float m_travelled = 0;
    float m_range = kRange;
    float m_halfWidth = 0;
    std::string m_hitEffect;
    std::string m_texture;
    std::string m_effect;
    int32_t m_layer = 0;
    Vector3 m_start;
    Vector3 m_hitPoint;
};
