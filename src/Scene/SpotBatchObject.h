#pragma once
// SpotBatchObject: the ground spots of one spot type (skid marks, scorch marks): flat squares laid on a surface at
// a position and three rotation angles, which never move, fade over the last 40 % of their life and vanish once
// the camera's target is more than 10 units away along x or y. Each spot's quad is built once when it is added;
// a frame only recolours (and re-cells) the stored quads and copies them out.

#include "Render/MeshVertex.h"
#include "Scene/ParticleBatchObject.h"

#include <array>
#include <vector>

class SpotBatchObject : public ParticleBatchObject {
public:
    /// A spot is kept while the camera's target lies within this many units of it along x and along y.
    static constexpr float kKeepDistance = 10.0f;

    /// Builds the spot's quad (its velocity holds the angles about x, y and z) and appends spot and quad.
    void PushParticle(Particle particle) override;
    /// Ages the spots; removes those too far from the camera's target or past their life.
    void UpdateParticles() override;
    void ClearParticles() override;
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t flag) override;

    using Quad = std::array<MeshVertex, 4>;
    const std::vector<Quad>& Quads() const { return m_quads; }

private:
    void SetCell(Quad& quad, int64_t cell) const;

    std::vector<Quad> m_quads; ///< one per spot, in the order of the particle list
};
