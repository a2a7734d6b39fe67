#pragma once
// CPAnimatedObject: the render part of an animated game object. It holds the object's morph animations by name,
// picks the frame of the playing one from the global clock, draws it through the owner's world matrix and tells a
// listening script when a chosen frame passes ("animation_report") and when the loop limit is reached
// ("animation_stopped").

#include "Core/Object.h"
#include "Render/RenderObjectBase.h"
#include "Render/TextureAnimator.h"
#include "Scene/Animation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CPGameObject;

class CPAnimatedObject : public RenderObjectBase {
public:
    CPAnimatedObject();
    ~CPAnimatedObject() override;
    CPAnimatedObject(const CPAnimatedObject&) = delete;
    CPAnimatedObject& operator=(const CPAnimatedObject&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPAnimatedObject"; }

    bool IsStatic() const override { return false; }
    void SetStatic(bool) override {}
    /// The counts of the frame the next fill draws at the current total time, worked out without its effects.
    int32_t GetVertexCount() override;
    int32_t GetIndexCount() override;
    /// Advances the play state (wraps, loop limit, report) and writes the frame in world space.
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t flag) override;
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override;

    /// Makes this a copy of `source`: the shared animations, the play state, the material and clones of the
    /// vertex effects; not the owner.
    virtual void CopyFrom(const CountedPtr<CPAnimatedObject>& source);

    /// Files an animation under `name` (replacing one of that name); the first one filed becomes current.
    void AddAnimation(const std::string& name, const CountedPtr<CPAnimation>& animation);
    /// Starts the named animation, unless it is already the current one and `restart` is clear. An unknown
    /// name changes nothing.
    void Play(const AnimationRequest& request, bool restart) override;
    /// A new animated object made a copy of this one (see CopyFrom) and owned by `owner`.
    IPObject* CloneFor(CPGameObject& owner) override;

    void SetOwner(CPGameObject* owner) { m_owner = owner; }
    CPGameObject* GetOwner() const { return m_owner; }
    void SetMaterial(const CountedPtr<CPMaterial>& material);
    void SetMaterial(CPMaterial* material) override;
    void AddVertexEffect(std::unique_ptr<TextureAnimator> effect);

    CPAnimation* GetAnimation(const std::string& name) const;
    size_t AnimationCount() const { return m_animations.size(); }
    CPAnimation* GetCurrent() const { return m_current.Get(); }
    const std::string& GetName() const { return m_name; }
    bool IsStopped() const { return m_stopped; }
    int32_t GetLoops() const { return m_loops; }
    float GetSpeed() const { return m_speed; }
    int32_t GetLoopLimit() const { return m_loopLimit; }
    int32_t GetReportFrame() const { return m_reportFrame; }
    double GetStartTime() const { return m_startTime; }
    IPRunnable* GetListener() const { return m_listener.Get(); }
    /// The number of the frame the last fill drew; -1 when none since the start.
    int32_t GetLastFrameNumber() const;
    const std::vector<std::unique_ptr<TextureAnimator>>& GetVertexEffects() const { return m_vertexEffects; }

private:
    int32_t FrameIndexAt(double totalTime) const;
    int32_t NextFrameIndex() const;
    void Send(const char* command) const;

    CPGameObject* m_owner = nullptr; ///< not counted: the owner holds this part
    CountedPtr<CPMaterial> m_material;
    std::unordered_map<std::string, CountedPtr<CPAnimation>> m_animations;
    CountedPtr<CPAnimation> m_current;
    double m_startTime = 0.0;        ///< total time at the start; kept in double so long runs keep their frames
    int32_t m_loopLimit = 0;         ///< 0 or less: for ever
    int32_t m_loops = 0;
    int32_t m_reportedFrame = -1;    ///< -1 until the report frame is passed in the current loop
    int32_t m_reportFrame = -1;      ///< -1: no report
    float m_speed = 1.0f;
    CountedPtr<IPRunnable> m_listener;
    int32_t m_lastFrame = -1;        ///< index into the current animation's frames; -1 after a start
    bool m_stopped = false;
    std::string m_name;
    bool m_hasVertexEffects = false;
    std::vector<std::unique_ptr<TextureAnimator>> m_vertexEffects;
};
