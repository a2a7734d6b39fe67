#pragma once
// IPGamePart: what a game object asks of its parts (render objects, lights, keyframe tracks, physics data) without
// knowing their classes, which belong to later subsystems. A part class implements the calls that apply to its
// kind and inherits a do-nothing default for the rest, so a kind without an operation behaves as if the object
// had no such part.
//
// It is a side interface beside the engine-object base (a part is an IPObject or a task first); the game object
// finds it on a stored part with dynamic_cast. A part that does not implement it cannot be copied, and the copy is
// reported once per run.

#include "Core/Math.h"
#include "Core/Object.h"

#include <cstdint>
#include <string>

class CPGameObject;
class CPMaterial;
class RenderObjectBase;

/// An animation request as the script functions build it and the game object passes it down its tree.
struct AnimationRequest {
    std::string name;
    float speed = 1.0f;
    int32_t loopCount = 0;              ///< 0: loop for ever
    CountedPtr<IPRunnable> listener;    ///< the script that receives the animation's events
    int32_t reportFrame = -1;           ///< -1: none
    float startOffset = 0.0f;           ///< seconds added to the current total time
};

class IPGamePart {
public:
    virtual ~IPGamePart() = default;

    /// A new part like this one for `owner`, which deletes it with itself; null when this kind cannot be copied.
    /// The game object files render parts and tracks itself. Physics data, whose class the core only declares,
    /// also sets itself as the owner's physics data.
    virtual IPObject* CloneFor(CPGameObject& owner)
    {
        (void)owner;
        return nullptr;
    }
    /// The owner's world matrix after each transform update of a mesh object.
    virtual void SetWorldMatrix(const Matrix& world) { (void)world; }
    /// Makes the part wear a material (the flame material of a burning object).
    virtual void SetMaterial(CPMaterial* material) { (void)material; }
    /// Starts (or, unless `restart`, keeps) an animation on an animated part.
    virtual void Play(const AnimationRequest& request, bool restart)
    {
        (void)request;
        (void)restart;
    }
    /// Whether a keyframe track starts over at its end (the idle track always does).
    virtual void SetLoop(bool loop) { (void)loop; }
    /// The part as the batcher's render object, null for any other kind: the batcher asks this of every drawn
    /// object each frame, where a cast through the type tree would cost more than the rest of the object's add.
    virtual RenderObjectBase* AsRenderObject() { return nullptr; }
};

/// The part interface of a stored part; null for none or for a part class that does not implement it.
inline IPGamePart* AsGamePart(IPObject* part)
{
    return dynamic_cast<IPGamePart*>(part);
}
