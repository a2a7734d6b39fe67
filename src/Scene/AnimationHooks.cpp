/*
 * Installs the animated parts' behaviour into the shared game object hooks: copying keyframe
 * tracks, setting their loop, starting animations, copying animated render parts and setting their
 * material. The part-copy and material hooks wrap whatever was installed before and pass other
 * kinds on to it. The track and play hooks are replaced outright on each call.
 */
#include "Scene/AnimationHooks.h"

#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Render/Material.h"
#include "Scene/AnimatedObject.h"
#include "Scene/PartAnimation.h"

#include <utility>

namespace {

// Named callables, so that a second installation recognises its own entry and does not wrap it again; the kinds
// they do not know go to whatever was installed before (the mesh objects, sprites and lights).
struct CopyAnimatedPart {
    std::function<IPObject*(IPObject&, GameObjectKind, CPGameObject&)> previous;

    IPObject* operator()(IPObject& source, GameObjectKind kind, CPGameObject& owner) const
    {
        // Other kinds go to the earlier hook; with none installed, nothing is copied and null is
        // returned.
        if (kind != GameObjectKind::Animated)
            return previous ? previous(source, kind, owner) : nullptr;
        auto* original = dynamic_cast<CPAnimatedObject*>(&source);
        // A part that claims the Animated kind but is another class is logged and left uncopied.
        if (!original) {
            LogError("%s: an animated object whose part is a %s cannot be copied", owner.TypeName().c_str(),
                     source.TypeName().c_str());
            return nullptr;
        }
        auto* copy = new CPAnimatedObject;
        copy->CopyFrom(original);
        copy->SetOwner(&owner);
        return copy;
    }
};

struct SetAnimatedMaterial {
    std::function<void(IPObject&, GameObjectKind, const PartPtr<CPMaterial>&)> previous;

    void operator()(IPObject& part, GameObjectKind kind, const PartPtr<CPMaterial>& material) const
    {
        // Both the class and the kind must match; anything else goes to the earlier hook, and with
        // none nothing is set.
        if (auto* animated = dynamic_cast<CPAnimatedObject*>(&part); animated && kind == GameObjectKind::Animated) {
            animated->SetMaterial(material.Get());
            return;
        }
        if (previous)
            previous(part, kind, material);
    }
};

} // namespace

void InstallAnimationHooks()
{
    GameObjectHooks& hooks = GetGameObjectHooks();

    hooks.copyTrack = [](IPRunnable& source, CPGameObject& target) -> IPRunnable* {
        auto* original = dynamic_cast<CPPartAnimation*>(&source);
        // A track of any other class is logged and yields null, so the target gets no copy.
        if (!original) {
            LogError("%s: a keyframe track of class %s cannot be copied", target.TypeName().c_str(),
                     source.TypeName().c_str());
            return nullptr;
        }
        auto* copy = new CPPartAnimation;
        copy->CopyFrom(original);
        copy->SetTarget(&target);
        return copy;
    };
    hooks.setTrackLoop = [](IPRunnable& track, bool loop) {
        // A track of another class is ignored without a log.
        if (auto* keys = dynamic_cast<CPPartAnimation*>(&track))
            keys->SetLoop(loop);
    };

    hooks.playAnimation = [](IPObject& part, const AnimationRequest& request, bool restart) {
        if (auto* animated = dynamic_cast<CPAnimatedObject*>(&part))
            animated->Play(request, restart);
    };

    // target<T>() is null unless the stored callable is exactly that type, so a second install
    // does not wrap its own entry again.
    if (!hooks.copyRenderPart.target<CopyAnimatedPart>())
        hooks.copyRenderPart = CopyAnimatedPart{std::move(hooks.copyRenderPart)};
    if (!hooks.setPartMaterial.target<SetAnimatedMaterial>())
        hooks.setPartMaterial = SetAnimatedMaterial{std::move(hooks.setPartMaterial)};
}
