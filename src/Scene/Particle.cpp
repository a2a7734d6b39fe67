/*
 * Copying and moving of particle records with a hand-counted context reference. A copy deep-copies
 * the next-stage chain and adds its own reference to the context. A move takes over both the chain
 * and the context pointer and leaves the source holding none. The destructor releases whatever
 * reference is still held.
 */
#include "Scene/Particle.h"

#include <utility>

Particle::~Particle()
{
    if (m_context)
        m_context->Release();
}

Particle::Particle(const Particle& other)
{
    CopyValues(other);
    // m_context starts null here, so SetContext only adds a reference.
    SetContext(other.m_context);
}

// The members start at their defaults, so move assignment has no old context to release.
Particle::Particle(Particle&& other) noexcept
{
    *this = std::move(other);
}

Particle& Particle::operator=(const Particle& other)
{
    if (&other != this) {
        CopyValues(other);
        SetContext(other.m_context);
    }
    return *this;
}

Particle& Particle::operator=(Particle&& other) noexcept
{
    if (&other == this)
        return *this;
    CopyPlainValues(other);
    nextStage = std::move(other.nextStage);
    if (m_context)
        m_context->Release();
    // The source is left null so that its destructor does not release the reference now held here.
    m_context = std::exchange(other.m_context, nullptr);
    return *this;
}

void Particle::SetContext(IPObject* context)
{
    if (context == m_context)
        return;
    if (context)
        context->AddRef();
    if (m_context)
        m_context->Release();
    m_context = context;
}

void Particle::CopyPlainValues(const Particle& other)
{
    position = other.position;
    previousPosition = other.previousPosition;
    velocity = other.velocity;
    keptVelocity = other.keptVelocity;
    acceleration = other.acceleration;
    growth = other.growth;
    size = other.size;
    age = other.age;
    life = other.life;
    fade = other.fade;
    animationRate = other.animationRate;
    rotation = other.rotation;
    stretched = other.stretched;
    callback = other.callback;
}

void Particle::CopyValues(const Particle& other)
{
    CopyPlainValues(other);
    // A null chain stays null rather than being copied.
    nextStage = other.nextStage ? other.nextStage->CopyChain() : nullptr;
}
