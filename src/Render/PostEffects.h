#pragma once
// The full-screen passes that work on the picture drawn so far in a frame: the speed blur, run before the first
// layer numbered 120 or more, and the bloom, before the first layer numbered 195 or more. The frame calls them
// at those boundaries; the passes themselves (targets, effects, the blur mask) are not built yet, so both are
// empty here and the frame's boundary handling around them is complete without them.

class PostEffects {
public:
    virtual ~PostEffects() = default;
    /// The speed blur along the screen mask; empty until the post passes are built.
    virtual void SpeedBlur() {}
    /// The glow of bright areas; empty until the post passes are built.
    virtual void Bloom() {}
};
