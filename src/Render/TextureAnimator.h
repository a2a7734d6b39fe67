#pragma once
// Vertex effects: a render object runs its animators over its vertices while they are copied into the batch
// buffers, scrolling or flipping texture coordinates, fading or flickering alpha, or projecting an environment
// map. Each keeps its own clock, advanced only when it is applied, so an animation runs only while its object
// is drawn.

#include "Render/MeshVertex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextureAnimator {
public:
    /// Advances the state by a frame time in seconds.
    virtual void Update(float frameTime) = 0;
    virtual ~TextureAnimator() = default;
    /// Advances by this frame's time (all but "environment"), then copies count whole vertices from source to
    /// destination and changes the animated attribute in each copy. destination may equal source.
    virtual void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) = 0;
    /// A new animator of the same kind in the same state (a copied render object continues where this one is).
    virtual std::unique_ptr<TextureAnimator> Clone() const = 0;
    /// Restarts the animation; only "fade" has anything to restart.
    virtual void Reset() {}
    /// The kind it was created as: "anim", "flick", "movingtex", "fade" or "environment".
    virtual const char* Kind() const = 0;
};

/// An animator from a description's `vertexeffect` entry: the kind (any case) and its parameters as text,
/// each made only of '-', '.' and digits. Null, silently, for an unknown kind, a wrong parameter count, a
/// parameter that is not numeric or out of range, an atlas of fewer than one column or row, or an environment
/// scale of 0.
std::unique_ptr<TextureAnimator> CreateTextureAnimator(std::string_view kind,
                                                       const std::vector<std::string>& parameters);
