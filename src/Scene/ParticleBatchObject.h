#pragma once
// ParticleBatchObject: every live particle of one particle type, drawn as one batch with one material: a quad per
// particle, facing the camera or stretched along its motion, coloured by colour keys or a fade, optionally cut
// from a texture atlas. Each frame the particle manager moves the particles, which spawn the next stage of their
// chain at half their life and leave at the end of it. Spot batches derive from it and replace fill, update,
// add and clear.

#include "Scene/Particle.h"
#include "Scene/RenderObject.h"

#include <cstdint>
#include <deque>
#include <vector>

class ParticleBatchObject : public CPRenderObject {
public:
    ParticleBatchObject();
    ~ParticleBatchObject() override;

    bool IsStatic() const override { return false; }
    void SetStatic(bool) override {}
    /// Four vertices and six indices per live particle.
    int32_t GetVertexCount() override;
    int32_t GetIndexCount() override;
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t flag) override;
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}

    /// One frame of motion by the frame time: moves and ages every particle, spawns half-life stages through the
    /// particle manager and removes particles that began the update past their life.
    virtual void UpdateParticles();
    /// Appends the particle, its previous position at its position and its atlas rate set; the batch is active.
    virtual void PushParticle(Particle particle);
    /// Destroys every particle; the batch is idle.
    virtual void ClearParticles();

    bool IsActive() const { return m_active; }
    const std::deque<Particle>& GetParticles() const { return m_particles; }
    std::deque<Particle>& GetParticles() { return m_particles; }

    // Settings the particle manager fills from its particle file before the first particle arrives.
    std::vector<ParticleColourKey> m_colourKeys; ///< evenly spaced over a particle's life
    bool m_useKeys = false;                       ///< colour and size come from the keys
    bool m_atlas = false;                         ///< each particle shows one cell of the texture
    int32_t m_columns = 1;
    int32_t m_rows = 1;
    int32_t m_frames = 1;                         ///< texture rows: a cell is 1 / frames high
    std::vector<float> m_cellU;                   ///< each cell's first corner
    std::vector<float> m_cellV;
    int32_t m_cellCount = 0;
    float m_cellWidth = 0.0f;                     ///< in texture coordinates
    float m_cellHeight = 0.0f;
    bool m_typeFlag = false;                      ///< the type file's flag; nothing depends on it

protected:
    /// The atlas cells that can be drawn: 0 with the atlas off or its tables short of the cell count.
    int32_t AtlasCells() const;
    void SetActive(bool active) { m_active = active; }

private:
    uint32_t KeyedColour(const Particle& particle, float& size) const;

    bool m_active = false;
    bool m_updating = false;
    bool m_clearPending = false;
    std::deque<Particle> m_particles; ///< in order of addition; references stay valid while it grows
};

/// The six indices of a quad whose corners are vertices first to first + 3: triangles (0, 1, 2) and (0, 2, 3), or
/// wound the other way, (0, 2, 1) and (0, 3, 2), when `flipped`.
inline void WriteQuadIndices(uint16_t* indices, uint16_t first, bool flipped = false)
{
    static constexpr uint16_t kCorners[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
    for (int i = 0; i < 6; ++i)
        indices[i] = static_cast<uint16_t>(first + kCorners[flipped][i]);
}
