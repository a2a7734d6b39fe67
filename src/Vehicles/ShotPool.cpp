#include "Vehicles/ShotPool.h"

#include "Core/GameObject.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Vehicles/Shot.h"
#include "Vehicles/RaceLevel.h"

namespace {
CPShotPool* g_shotPool = nullptr;
}

CPShotPool* GetEffectSpawner()
{
    return g_shotPool;
}

CPShotPool::CPShotPool() : m_registration(&g_shotPool, this, "CPShotPool") {}

CPShotPool::~CPShotPool() = default;

void CPShotPool::Register(const std::string& name, std::unique_ptr<CPShot> prototype, ShotFrame frame)
{
    Entry& entry = m_shots[name];
    entry.prototype = std::move(prototype);
    entry.frame = frame;
    ++entry.generation;
    entry.idle.clear();
}

CPShot* CPShotPool::Spawn(const std::string& name, const Vector3& position, const Vector3& direction, float speed,
                          CPGameObject* owner)
{
    // Found, not added: a name without a prototype must not grow the table.
    const auto found = m_shots.find(name);
    if (found == m_shots.end() || !found->second.prototype)
        return nullptr;
    Entry& entry = found->second;
    std::unique_ptr<CPShot> shot;
    if (entry.idle.empty()) {
        shot.reset(entry.prototype->Clone());
        if (!shot)
            return nullptr;
    } else {
        shot = std::move(entry.idle.front());
        entry.idle.erase(entry.idle.begin());
    }
    Vector3 at = position, along = direction;
    if (entry.frame == ShotFrame::Owner && owner) {
        // A moved ancestor leaves the owner's world matrix stale until the tree is brought up to date from its top.
        CPGameObject* top = owner;
        while (top->GetParent())
            top = top->GetParent();
        top->UpdateTransform();
        owner->UpdateTransform();
        at = Vec3TransformCoord(position, owner->GetWorldMatrix());
        along = Vec3TransformNormal(direction, owner->GetWorldMatrix());
    }
    shot->Launch(at, along, speed, owner);
    CPShot* launched = shot.get();
    m_active.push_back({std::move(shot), entry.generation});
    return launched;
}

void CPShotPool::Update()
{
    RaceLevel* world = GetRaceLevel();
    CPRender* render = GetRender();
    CountedPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
    // Indices, not iterators: a bolt that hits launches its hit effect onto this list while it is stepped, and
    // the effect is asked in the same pass.
    m_finished.clear();
    for (size_t i = 0; i < m_active.size(); ++i) {
        CPShot* shot = m_active[i].shot.get();
        const bool alive = world && shot->IsAlive();
        if (alive && block)
            block->AddObjectTree(shot);
        m_finished.push_back(!alive);
    }
    // Living shots keep their order; finished ones go back idle in theirs.
    size_t kept = 0;
    for (size_t i = 0; i < m_active.size(); ++i) {
        if (m_finished[i])
            Recycle(m_active[i]);
        else if (kept++ != i)
            m_active[kept - 1] = std::move(m_active[i]);
    }
    m_active.resize(kept);
}

void CPShotPool::Recycle(Active& active)
{
    // The idle shot waits for the next launch, whoever makes it: there are never more of them than once flew
    // together, which the account bounded for the scripts' shots.
    active.shot->ScriptHeld().Set(0);
    auto found = m_shots.find(active.shot->GetShotName());
    if (found == m_shots.end() || found->second.generation != active.generation)
        return; // the unique pointer deletes a shot whose prototype was replaced
    found->second.idle.push_back(std::move(active.shot));
}

bool CPShotPool::HasPrototype(const std::string& name) const
{
    auto found = m_shots.find(name);
    return found != m_shots.end() && found->second.prototype;
}

std::vector<CPShot*> CPShotPool::IdleShots(const std::string& name) const
{
    std::vector<CPShot*> shots;
    if (auto found = m_shots.find(name); found != m_shots.end())
        for (const auto& shot : found->second.idle)
            shots.push_back(shot.get());
    return shots;
}

std::vector<CPShot*> CPShotPool::ActiveShots() const
{
    std::vector<CPShot*> shots;
    for (const Active& active : m_active)
        shots.push_back(active.shot.get());
    return shots;
}
