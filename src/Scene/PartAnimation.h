#pragma once
// CPPartAnimation: a keyframe track for one part of an object, a list of key matrices with the seconds from
// each key to the next. It runs as a task while its object is active, steps through the keys by the frame time,
// moves its target part to the interpolated key and tells the target each time the track reaches its end.

#include "Core/GamePart.h"
#include "Core/Math.h"
#include "Core/Object.h"

#include <cstdint>
#include <vector>

class CPGameObject;

class CPPartAnimation : public IPRunnable, public IPGamePart {
public:
    CPPartAnimation() = default;
    ~CPPartAnimation() override = default;

    /// Replaces both lists with copies; a track plays min(matrices, durations) keys.
    void SetKeys(const std::vector<Matrix>& matrices, const std::vector<float>& durations);
    /// Takes the keys and the loop flag of `source`; time, key index and target stay (the copier sets the target).
    void CopyFrom(const CountedPtr<CPPartAnimation>& source);

    /// The part the track moves; not counted (the part owns its tracks).
    void SetTarget(CPGameObject* target) { m_target = target; }
    CPGameObject* GetTarget() const { return m_target; }
    void SetLoop(bool loop) override { m_loop = loop; }
    /// A new track with this one's keys and loop flag that moves `target`.
    IPObject* CloneFor(CPGameObject& target) override;
    bool IsLooping() const { return m_loop; }

    const std::vector<Matrix>& GetKeyMatrices() const { return m_keyMatrices; }
    const std::vector<float>& GetKeyDurations() const { return m_keyDurations; }
    float GetTime() const { return m_time; }
    int32_t GetKeyIndex() const { return m_keyIndex; }

    /// A track that has ended starts again from its first key.
    bool Start() override;
    /// Advances by the frame time, signals ends and wraps, then places the target at the interpolated key.
    void Update() override;
    int32_t TaskKind() const override { return 1; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPPartAnimation"; }

private:
    float Duration(int32_t index) const;
    /// Seconds of the intervals a cycle plays (0 to end - 1), worked out once per key list.
    double PlayedCycle(int32_t end);
    void ApplyKey(int32_t index, float r);

    std::vector<Matrix> m_keyMatrices;
    std::vector<float> m_keyDurations; ///< seconds from key i to key i + 1
    CPGameObject* m_target = nullptr;
    float m_time = 0.0f;               ///< seconds into the current key interval
    int32_t m_keyIndex = 0;
    bool m_loop = false;
    double m_cycle = 0.0;
    int32_t m_cycleEnd = -1;           ///< the end index m_cycle was summed for; -1: not yet
};
