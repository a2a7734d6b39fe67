#include "Scene/PartAnimation.h"

#include "Core/GameObject.h"
#include "Core/Timer.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this many whole cycles in one frame the extra cycles are dropped at once, so that a huge frame time
// or tiny durations cannot keep the update stepping; they are not signalled one by one.
constexpr double kMaxWrapsPerUpdate = 64.0;

// The rotation of a key's upper 3x3 as a unit quaternion. Rows are normalised first so that a key that carries
// a scale, or a blend of two keys (whose rows are shorter), still gives its rotation; a degenerate key gives the
// identity.
Quaternion RotationOf(const Matrix& key)
{
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
        const float lengthSq = key.m[r][0] * key.m[r][0] + key.m[r][1] * key.m[r][1] + key.m[r][2] * key.m[r][2];
        // The engine's rule for short vectors: below this squared length a row counts as zero.
        const float scale = lengthSq < 0.000001f ? 0.0f : 1.0f / std::sqrt(lengthSq);
        m[r][0] = key.m[r][0] * scale;
        m[r][1] = key.m[r][1] * scale;
        m[r][2] = key.m[r][2] * scale;
    }
    Quaternion q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        const float inv = 1.0f / s;
        q = {(m[1][2] - m[2][1]) * inv, (m[2][0] - m[0][2]) * inv, (m[0][1] - m[1][0]) * inv, 0.25f * s};
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float s = std::sqrt(std::max(0.0f, 1.0f + m[0][0] - m[1][1] - m[2][2])) * 2.0f;
        if (s == 0.0f)
            return QuaternionIdentity();
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] >= m[2][2]) {
        const float s = std::sqrt(std::max(0.0f, 1.0f + m[1][1] - m[0][0] - m[2][2])) * 2.0f;
        if (s == 0.0f)
            return QuaternionIdentity();
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const float s = std::sqrt(std::max(0.0f, 1.0f + m[2][2] - m[0][0] - m[1][1])) * 2.0f;
        if (s == 0.0f)
            return QuaternionIdentity();
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
    }
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (lengthSq < 0.000001f)
        return QuaternionIdentity();
    const float scale = 1.0f / std::sqrt(lengthSq);
    return {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
}

} // namespace

void CPPartAnimation::SetKeys(const std::vector<Matrix>& matrices, const std::vector<float>& durations)
{
    m_keyMatrices = matrices;
    m_keyDurations = durations;
    m_cycleEnd = -1;
    m_time = 0.0f;
    m_keyIndex = 0;
}

IPObject* CPPartAnimation::CloneFor(CPGameObject& target)
{
    auto* copy = new CPPartAnimation;
    copy->CopyFrom(this);
    copy->SetTarget(&target);
    return copy;
}

void CPPartAnimation::CopyFrom(const CountedPtr<CPPartAnimation>& source)
{
    if (!source || source.Get() == this)
        return;
    m_keyMatrices = source->m_keyMatrices;
    m_keyDurations = source->m_keyDurations;
    m_cycleEnd = -1;
    m_loop = source->m_loop;
}

bool CPPartAnimation::Start()
{
    // A track that ended sits on its last played key; starting it again plays it from the beginning.
    const auto count = static_cast<int32_t>(std::min(m_keyMatrices.size(), m_keyDurations.size()));
    if (m_keyIndex >= std::max(count - 2, 1) || m_keyIndex < 0) {
        m_keyIndex = 0;
        m_time = 0.0f;
    }
    return IPRunnable::Start();
}

double CPPartAnimation::PlayedCycle(int32_t end)
{
    if (m_cycleEnd != end) {
        m_cycle = 0.0;
        for (int32_t i = 0; i < end; ++i)
            m_cycle += Duration(i);
        m_cycleEnd = end;
    }
    return m_cycle;
}

float CPPartAnimation::Duration(int32_t index) const
{
    // Durations come from data: a negative or non-finite one counts as 0.
    const float d = m_keyDurations[static_cast<size_t>(index)];
    return std::isfinite(d) && d > 0.0f ? d : 0.0f;
}

void CPPartAnimation::Update()
{
    const auto count = static_cast<int32_t>(std::min(m_keyMatrices.size(), m_keyDurations.size()));
    if (count == 0)
        return;
    if (count == 1) {
        ApplyKey(0, 0.0f);
        return;
    }
    // Two keys have no interval after the one they play; they end (or wrap) on reaching the second key.
    const int32_t end = std::max(count - 2, 1);
    if (m_keyIndex < 0 || m_keyIndex >= end) {
        ApplyKey(std::clamp(m_keyIndex, 0, end), 0.0f);
        return;
    }

    const double cycle = PlayedCycle(end);
    const float dt = std::isfinite(g_frameTime) && g_frameTime > 0.0f ? g_frameTime : 0.0f;
    // Stepped in double so that short keys are never absorbed by a long remaining time.
    double time = static_cast<double>(m_time) + dt;
    if (cycle > 0.0) {
        if (m_loop && time > cycle * kMaxWrapsPerUpdate)
            time = std::fmod(time, cycle);
        while (time > Duration(m_keyIndex)) {
            time -= Duration(m_keyIndex);
            ++m_keyIndex;
            if (m_keyIndex != end)
                continue;
            if (m_loop) {
                m_keyIndex = 0;
                if (m_target)
                    m_target->AnimationEnd();
                continue;
            }
            // The last interval is never entered: the part rests on the key the track ended at.
            m_time = 0.0f;
            if (m_target)
                m_target->AnimationEnd();
            Stop();
            ApplyKey(m_keyIndex, 0.0f);
            return;
        }
    }
    m_time = static_cast<float>(time);

    const float duration = Duration(m_keyIndex);
    ApplyKey(m_keyIndex, duration > 0.0f ? m_time / duration : 0.0f);
}

void CPPartAnimation::ApplyKey(int32_t index, float r)
{
    if (!m_target)
        return;
    const auto last = static_cast<int32_t>(std::min(m_keyMatrices.size(), m_keyDurations.size())) - 1;
    const float* a = &m_keyMatrices[static_cast<size_t>(index)].m[0][0];
    const float* b = &m_keyMatrices[static_cast<size_t>(std::min(index + 1, last))].m[0][0];
    Matrix key;
    float* k = &key.m[0][0];
    // Any NaN or infinity among the elements makes the probe NaN (x * 0 is 0 only for finite x).
    float probe = 0.0f;
    for (int i = 0; i < 16; ++i) {
        k[i] = a[i] + r * (b[i] - a[i]);
        probe += k[i] * 0.0f;
    }
    // A key with NaN or infinity would spread through the part's bounds and its whole subtree.
    if (probe != 0.0f)
        return;
    m_target->SetPosition({key.m[3][0], key.m[3][1], key.m[3][2]});
    m_target->SetRotation(RotationOf(key));
    m_target->UpdateTransform();
}
