#include "Scene/AnimationHooks.h"

#include "Core/GameObject.h"
#include "Core/Log/Log.h"
#include "Scene/PartAnimation.h"

void InstallAnimationHooks()
{
    GameObjectHooks& hooks = GetGameObjectHooks();

    hooks.copyTrack = [](IPRunnable& source, CPGameObject& target) -> IPRunnable* {
        auto* original = dynamic_cast<CPPartAnimation*>(&source);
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
        if (auto* keys = dynamic_cast<CPPartAnimation*>(&track))
            keys->SetLoop(loop);
    };
}
