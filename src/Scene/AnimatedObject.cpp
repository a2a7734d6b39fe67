#include "Scene/AnimatedObject.h"

#include "Core/GameObject.h"
#include "Core/ScriptCommandSink.h"
#include "Core/Timer.h"
#include "Render/Material.h"

#include <algorithm>
#include <cmath>

CPAnimatedObject::CPAnimatedObject()
{
    m_animations.reserve(100);
}

CPAnimatedObject::~CPAnimatedObject() = default;

void CPAnimatedObject::AddAnimation(const std::string& name, const CountedPtr<CPAnimation>& animation)
{
    m_animations[name] = animation;
    if (!m_current && animation) {
        m_current = animation;
        m_stopped = false;
    }
}

CPAnimation* CPAnimatedObject::GetAnimation(const std::string& name) const
{
    auto found = m_animations.find(name);
    return found == m_animations.end() ? nullptr : found->second.Get();
}

void CPAnimatedObject::Play(const AnimationRequest& request, bool restart)
{
    if (!restart && request.name == m_name)
        return;
    auto found = m_animations.find(request.name);
    if (found == m_animations.end() || !found->second)
        return;
    m_name = request.name;
    m_current = found->second;
    m_startTime = g_totalTime + static_cast<double>(request.startOffset);
    m_loopLimit = request.loopCount;
    m_loops = 0;
    m_reportedFrame = -1;
    m_reportFrame = request.reportFrame;
    m_speed = request.speed;
    m_lastFrame = -1;
    m_listener = request.listener;
    m_stopped = false;
    for (auto& effect : m_vertexEffects)
        effect->Reset();
}

int32_t CPAnimatedObject::FrameIndexAt(double totalTime) const
{
    const CPAnimation* animation = m_current.Get();
    if (!animation || animation->GetFrames().empty())
        return -1;
    const auto count = static_cast<int32_t>(animation->GetFrames().size());
    const double duration = animation->GetDuration();
    const double frameTime = animation->GetFrameTime();
    // A duration or frame time from a damaged file, or a speed of NaN or infinity, would leave no frame to
    // compute: such an animation shows its first frame.
    if (!(duration > 0.0) || !std::isfinite(duration) || !(frameTime > 0.0))
        return 0;
    double t = (totalTime - m_startTime) * static_cast<double>(m_speed);
    if (!std::isfinite(t))
        return 0;
    // Whole durations are taken off at once, however long the animation has played; a time exactly at the end
    // of a loop stays on its last frame rather than returning to the first.
    if (t > duration) {
        t = std::fmod(t, duration);
        if (t == 0.0)
            t = duration;
    }
    const double index = std::trunc(t / frameTime);
    if (!(index > 0.0))
        return 0;
    return index >= count - 1 ? count - 1 : static_cast<int32_t>(index);
}

int32_t CPAnimatedObject::NextFrameIndex() const
{
    if (m_stopped)
        return m_lastFrame;
    const int32_t index = FrameIndexAt(g_totalTime);
    if (index < 0)
        return -1;
    const auto& frames = m_current->GetFrames();
    const bool wraps = m_lastFrame >= 0 && frames[static_cast<size_t>(index)].number < frames[static_cast<size_t>(m_lastFrame)].number;
    if (wraps && m_loopLimit > 0 && m_loops + 1 >= m_loopLimit)
        return std::max(static_cast<int32_t>(frames.size()) - 2, 0);
    return index;
}

int32_t CPAnimatedObject::GetVertexCount()
{
    const int32_t index = NextFrameIndex();
    return index < 0 ? 0 : static_cast<int32_t>(m_current->GetFrames()[static_cast<size_t>(index)].vertices.size());
}

int32_t CPAnimatedObject::GetIndexCount()
{
    const int32_t index = NextFrameIndex();
    return index < 0 ? 0 : static_cast<int32_t>(m_current->GetFrames()[static_cast<size_t>(index)].indices.size());
}

int32_t CPAnimatedObject::GetLastFrameNumber() const
{
    if (m_lastFrame < 0 || !m_current)
        return -1;
    return m_current->GetFrames()[static_cast<size_t>(m_lastFrame)].number;
}

void CPAnimatedObject::Send(const char* command) const
{
    // The parameter is the listener's own handle, the text by which scripts know it; none sends nowhere.
    SendScriptCommand(m_listener.Get(), command, ObjectHandleText(m_listener.Get()));
}

void CPAnimatedObject::FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t)
{
    if (!m_current || m_current->GetFrames().empty())
        return;
    const auto& frames = m_current->GetFrames();
    // Set when the owner starts another animation from the end of this one: this fill still shows the ended
    // animation's last frame, whose counts the caller has taken, and the new one begins at the next fill.
    const MorphFrame* endFrame = nullptr;

    if (!m_stopped) {
        const int32_t index = FrameIndexAt(g_totalTime);
        const MorphFrame& frame = frames[static_cast<size_t>(index)];
        if (m_lastFrame >= 0 && frame.number < frames[static_cast<size_t>(m_lastFrame)].number) {
            m_reportedFrame = -1;
            ++m_loops;
            if (m_loopLimit > 0 && m_loops >= m_loopLimit) {
                m_stopped = true;
                // One frame short of the end: with fewer than two frames that is the first.
                m_lastFrame = std::max(static_cast<int32_t>(frames.size()) - 2, 0);
                const MorphFrame& last = frames[static_cast<size_t>(m_lastFrame)];
                Send("animation_stopped");
                // The owner (an enemy's controller) may choose what follows at once; the name is still the
                // ended one's here, so a request of the same name does not restart it.
                if (m_owner)
                    m_owner->OnPartAnimation();
                if (m_stopped)
                    m_name.clear();
                else
                    endFrame = &last;
            }
        }
        if (!m_stopped && !endFrame) {
            m_lastFrame = index;
            // A report belongs to a loop that is drawn; the fill that stops the animation reports nothing.
            if (m_reportFrame >= 0 && m_reportedFrame == -1 && frame.number >= m_reportFrame) {
                m_reportedFrame = frame.number;
                Send("animation_report");
                if (m_owner)
                    m_owner->PartAction();
            }
        }
    }
    if (!endFrame && m_lastFrame < 0)
        return;
    const MorphFrame& frame = endFrame ? *endFrame : frames[static_cast<size_t>(m_lastFrame)];

    const Matrix world = m_owner ? m_owner->GetWorldMatrix() : MatrixIdentity();
    const float(*w)[4] = world.m;
    const size_t vertexCount = frame.vertices.size();
    for (size_t i = 0; i < vertexCount; ++i) {
        const MeshVertex& in = frame.vertices[i];
        MeshVertex& out = vertices[i];
        const Vector3 p = in.position;
        const Vector3 n = in.normal;
        out.position = {p.x * w[0][0] + p.y * w[1][0] + p.z * w[2][0] + w[3][0],
                        p.x * w[0][1] + p.y * w[1][1] + p.z * w[2][1] + w[3][1],
                        p.x * w[0][2] + p.y * w[1][2] + p.z * w[2][2] + w[3][2]};
        // Not renormalised: a scaled owner scales its normals, as the effects expect.
        out.normal = {n.x * w[0][0] + n.y * w[1][0] + n.z * w[2][0], n.x * w[0][1] + n.y * w[1][1] + n.z * w[2][1],
                      n.x * w[0][2] + n.y * w[1][2] + n.z * w[2][2]};
        out.diffuse = in.diffuse;
        out.specular = in.specular;
        out.uv0 = in.uv0;
        out.uv1 = in.uv1;
    }
    if (m_hasVertexEffects) {
        for (auto& effect : m_vertexEffects)
            effect->Apply(vertices, vertices, static_cast<int32_t>(vertexCount));
    }

    // A mirroring transform turns every triangle over; swapping two corners keeps the visible side.
    const float determinant = w[0][0] * (w[1][1] * w[2][2] - w[1][2] * w[2][1]) -
                              w[0][1] * (w[1][0] * w[2][2] - w[1][2] * w[2][0]) +
                              w[0][2] * (w[1][0] * w[2][1] - w[1][1] * w[2][0]);
    const size_t indexCount = frame.indices.size();
    const uint16_t* source = frame.indices.data();
    if (determinant < 0.0f) {
        for (size_t i = 0; i + 2 < indexCount; i += 3) {
            indices[i] = static_cast<uint16_t>(source[i] + baseVertex);
            indices[i + 1] = static_cast<uint16_t>(source[i + 2] + baseVertex);
            indices[i + 2] = static_cast<uint16_t>(source[i + 1] + baseVertex);
        }
    } else {
        for (size_t i = 0; i < indexCount; ++i)
            indices[i] = static_cast<uint16_t>(source[i] + baseVertex);
    }
}

void CPAnimatedObject::GetMaterial(CountedPtr<CPMaterial>& material) const
{
    material = m_material;
}

IPObject* CPAnimatedObject::CloneFor(CPGameObject& owner)
{
    auto* copy = new CPAnimatedObject;
    copy->CopyFrom(this);
    copy->SetOwner(&owner);
    return copy;
}

void CPAnimatedObject::SetMaterial(CPMaterial* material)
{
    SetMaterial(CountedPtr<CPMaterial>(material));
}

void CPAnimatedObject::SetMaterial(const CountedPtr<CPMaterial>& material)
{
    m_material = material;
}

void CPAnimatedObject::AddVertexEffect(std::unique_ptr<TextureAnimator> effect)
{
    if (!effect)
        return;
    m_vertexEffects.push_back(std::move(effect));
    m_hasVertexEffects = true;
}

void CPAnimatedObject::CopyFrom(const CountedPtr<CPAnimatedObject>& source)
{
    if (!source || source.Get() == this)
        return;
    for (const auto& [name, animation] : source->m_animations)
        m_animations[name] = animation;
    m_current = source->m_current;
    m_startTime = source->m_startTime;
    m_loopLimit = source->m_loopLimit;
    m_loops = source->m_loops;
    m_reportedFrame = source->m_reportedFrame;
    m_reportFrame = source->m_reportFrame;
    m_speed = source->m_speed;
    m_listener = source->m_listener;
    m_lastFrame = source->m_lastFrame;
    m_stopped = source->m_stopped;
    m_name = source->m_name;
    m_material = source->m_material;
    m_hasVertexEffects = source->m_hasVertexEffects;
    m_vertexEffects.clear();
    for (const auto& effect : source->m_vertexEffects)
        m_vertexEffects.push_back(effect->Clone());
}
