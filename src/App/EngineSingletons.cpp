#include "App/EngineSingletons.h"

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Script/ScriptManager.h"

#include <type_traits>

EngineSingletons::EngineSingletons(AppServices& services) : m_services(services)
{
    // Made here; its constructor points its getter at it, its destructor clears the getter.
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
        own("ScriptManager", m_scripts), // deleting it gives every script "release_all" and one last resumption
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
    for (size_t i = m_rows.size(); i-- > 0;)
        Destroy(static_cast<Singleton>(i));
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
