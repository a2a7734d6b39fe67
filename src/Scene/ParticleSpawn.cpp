/*
 * Copies and frees the spawn record's chain of later stages without recursion, one record per
 * stage, so a chain of any length needs no deeper stack than a short one.
 */
#include "Scene/ParticleSpawn.h"

ParticleSpawn::~ParticleSpawn()
{
    // A long chain is taken apart one stage at a time rather than by nested destructors.
    std::unique_ptr<ParticleSpawn> stage = std::move(nextStage);
    while (stage)
        stage = std::move(stage->nextStage);
}

void ParticleSpawn::Assign(const ParticleSpawn& source)
{
    if (&source == this)
        return;
    // The chain is copied before any field is written, so a source that lives inside this record's
    // own chain is still whole while it is read; the old chain is freed only by the final move.
    std::unique_ptr<ParticleSpawn> chain = source.nextStage ? source.nextStage->CopyChain() : nullptr;
    typeName = source.typeName;
    position = source.position;
    velocity = source.velocity;
    acceleration = source.acceleration;
    size = source.size;
    growth = source.growth;
    life = source.life;
    fade = source.fade;
    stretch = source.stretch;
    nextStage = std::move(chain);
}

std::unique_ptr<ParticleSpawn> ParticleSpawn::CopyChain() const
{
    auto head = std::make_unique<ParticleSpawn>();
    ParticleSpawn* copy = head.get();
    // Walks the source chain in a loop; a next record is made only when the source stage has one,
    // so the copy ends with a null next stage exactly where the source does.
    for (const ParticleSpawn* stage = this; stage; stage = stage->nextStage.get()) {
        copy->typeName = stage->typeName;
        copy->position = stage->position;
        copy->velocity = stage->velocity;
        copy->acceleration = stage->acceleration;
        copy->size = stage->size;
        copy->growth = stage->growth;
        copy->life = stage->life;
        copy->fade = stage->fade;
        copy->stretch = stage->stretch;
        if (stage->nextStage) {
            copy->nextStage = std::make_unique<ParticleSpawn>();
            copy = copy->nextStage.get();
        }
    }
    return head;
}
