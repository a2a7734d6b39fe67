#include "App/EngineSingletons.h"

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Script/ScriptManager.h"

#include <type_traits>
#include <utility>

namespace {

using Stage = TeardownStage;

// The order of every teardown. It is not the start-up's reversed: the scripts are made early, as the start-up reads
// their list, and go early, as their last resumption runs script code that may reach anything below; the objects
// of the descriptions go before the game data and the animations; the sound system goes last of all.
constexpr std::pair<TeardownStage, Singleton> kTeardown[] = {
    {Stage::Scripts, Singleton::FontManager},   // what the scripts made goes with it: its screens use the fonts
    {Stage::Scripts, Singleton::ScriptManager}, // every script gets "release_all" and one last resumption
    {Stage::World, Singleton::Physics},
    {Stage::World, Singleton::ComputerCars}, // started by a level, it goes with the physics world
    {Stage::Scene, Singleton::DescriptionManager}, // with the scripts' copies of what it made
    {Stage::Scene, Singleton::GameData},
    {Stage::Scene, Singleton::AnimationCache},
    {Stage::Engine, Singleton::MaterialManager}, // stops a renderer still running, which draws with the materials
    {Stage::Engine, Singleton::TaskKernel},
    {Stage::Engine, Singleton::ConfigRegistry},
    {Stage::Engine, Singleton::SoundSystem},
};

constexpr bool EachRowOnceInStageOrder()
{
    for (size_t i = 0; i <= static_cast<size_t>(Singleton::FontManager); ++i) {
        int count = 0;
        for (const auto& [stage, row] : kTeardown)
            count += static_cast<size_t>(row) == i;
        if (count != 1)
            return false;
    }
    for (size_t i = 1; i < std::size(kTeardown); ++i)
        if (kTeardown[i].first < kTeardown[i - 1].first)
            return false;
    return true;
}
static_assert(EachRowOnceInStageOrder(), "the teardown destroys every row once, stage by stage");

} // namespace

EngineSingletons::EngineSingletons(AppServices& services) : m_services(services)
{
    // Made here; while it lives, its registration points its getter at it.
    auto own = [](const char* name, auto& slot) {
        using T = typename std::remove_reference_t<decltype(slot)>::element_type;
        return Row{name, [&slot] { slot = std::make_unique<T>(); }, [&slot] { slot.reset(); }};
    };
    // The table's entries are read when a row runs, so a table changed after this still counts.
    auto service = [](const char* name, SingletonService& entry) {
        return Row{name, [&entry] { entry.create(); }, [&entry] { entry.destroy(); }};
    };
    m_rows = {{
        own("ConfigRegistry", m_config), // registers the 32 settings with their defaults
        own("TaskKernel", m_kernel),
        own("ScriptManager", m_scripts),
        service("MaterialManager", services.materialManager),
        service("DescriptionManager", services.descriptionManager),
        service("SoundSystem", services.soundSystem),
        service("AnimationCache", services.animationCache),
        service("CPGameData", services.gameData),
        service("AI_Task", services.computerCars),
        service("CPPhysics", services.physics),
        service("FontManager", services.fontManager),
    }};
}

EngineSingletons::~EngineSingletons()
{
    // Scripts still here were passed over by the shutdown's scripts stage: the run ended before the main loop (a
    // launcher "Exit", a start-up that failed). None has had a pass, so none gets a last resumption, which would run
    // a started script's body for the first time over an engine whose lower parts may be gone already.
    if (m_scripts)
        m_scripts->ForgetWithoutResuming();
    for (const auto& [stage, row] : kTeardown)
        Destroy(row);
    // Last: the renderer frees its device here, while the window system still runs.
    if (m_services.releaseTasks)
        m_services.releaseTasks();
}

void EngineSingletons::CreateThrough(Singleton last)
{
    for (size_t i = 0; i <= static_cast<size_t>(last); ++i) {
        Row& row = m_rows[i];
        if (!row.alive) {
            row.create();
            row.alive = true;
        }
    }
}

void EngineSingletons::Destroy(TeardownStage stage)
{
    for (const auto& [rowStage, row] : kTeardown)
        if (rowStage == stage)
            Destroy(row);
}

void EngineSingletons::Destroy(Singleton which)
{
    Row& row = m_rows[static_cast<size_t>(which)];
    if (row.alive) {
        row.alive = false;
        row.destroy();
    }
}

bool EngineSingletons::Alive(Singleton which) const
{
    return m_rows[static_cast<size_t>(which)].alive;
}
