#include "App/StandInServices.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class StandInObject final : public IPObject {
public:
    explicit StandInObject(std::string name) : m_name(std::move(name)) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return m_name; }

private:
    std::string m_name;
};

class StandInTask : public IPRunnable {
public:
    StandInTask(std::string name, int32_t kind) : m_name(std::move(name)), m_kind(kind) {}
    void Update() override {}
    int32_t TaskKind() const override { return m_kind; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return m_name; }

private:
    std::string m_name;
    int32_t m_kind;
};

class StandInInput final : public StandInTask {
public:
    StandInInput() : StandInTask("CNInput", 3) {}

    /// Refused, with nothing else done, when the bindings cannot be read.
    bool Start() override
    {
        // On failure StandInTask::Start is never reached, so the base task is not started.
        if (Failed(ReadActionFile("Actions.cfg", m_actions)))
            return false;
        return StandInTask::Start();
    }
    const ActionTable& Actions() const { return m_actions; }

private:
    ActionTable m_actions;
};

struct StandIns {
    std::unique_ptr<IPObject> materialManager, descriptionManager, soundSystem, animationCache, gameData;
    std::unique_ptr<IPObject> computerCars, physics, fontManager;
    std::vector<std::unique_ptr<IPRunnable>> tasks; ///< released by the application, never deleted by it
    // Points into tasks; set by createInput and cleared by releaseTasks together with the vector
    // it points into.
    StandInInput* input = nullptr;
};

// A non-negative taskKind makes the slot a StandInTask of that kind, otherwise a plain
// StandInObject. For example, physics with 1 becomes a task, and fontManager with the default of
// -1 becomes an object. Creating again replaces the earlier object.
SingletonService Singleton(const std::shared_ptr<StandIns>& state, std::unique_ptr<IPObject> StandIns::*slot,
                           std::string name, int32_t taskKind = -1)
{
    return {
        [state, slot, name, taskKind] {
            if (taskKind >= 0)
                (*state).*slot = std::make_unique<StandInTask>(name, taskKind);
            else
                (*state).*slot = std::make_unique<StandInObject>(name);
        },
        [state, slot] { ((*state).*slot).reset(); },
    };
}

// Each call appends a new task, so two calls leave two tasks alive in the vector.
std::function<CountedPtr<IPRunnable>()> Task(const std::shared_ptr<StandIns>& state, std::string name, int32_t kind)
{
    return [state, name, kind] {
        state->tasks.push_back(std::make_unique<StandInTask>(name, kind));
        return CountedPtr<IPRunnable>(state->tasks.back().get());
    };
}

} // namespace

AppServices MakeStandInServices()
{
    auto state = std::make_shared<StandIns>();
    AppServices services;
    services.materialManager = Singleton(state, &StandIns::materialManager, "MaterialManager");
    services.descriptionManager = Singleton(state, &StandIns::descriptionManager, "DescriptionManager");
    services.soundSystem = Singleton(state, &StandIns::soundSystem, "SoundSystem");
    services.animationCache = Singleton(state, &StandIns::animationCache, "AnimationCache");
    services.gameData = Singleton(state, &StandIns::gameData, "CPGameData");
    services.loadStrings = [] {};

    services.createMusic = Task(state, "CPMusic", 3);
    services.createRenderer = Task(state, "CPRender", 3);
    services.createParticles = Task(state, "CPParticlesManager", 1);
    services.createInput = [state] {
        auto input = std::make_unique<StandInInput>();
        state->input = input.get();
        state->tasks.push_back(std::move(input));
        // The raw pointer kept in state stays valid after the move, because only the unique_ptr
        // moved, not the object.
        return CountedPtr<IPRunnable>(state->input);
    };

    services.initSound = [](void*) {};
    services.drawLoadingScreen = [](int) {};
    services.resetDevice = [] {};
    // Before createInput, or after releaseTasks, this returns an empty table; otherwise it returns
    // a copy of the input's actions.
    services.inputActions = [state] { return state->input ? state->input->Actions() : ActionTable{}; };

    services.computerCars = Singleton(state, &StandIns::computerCars, "AI_Task", 1);
    services.physics = Singleton(state, &StandIns::physics, "CPPhysics", 1);
    services.fontManager = Singleton(state, &StandIns::fontManager, "FontManager");
    services.loadFonts = [] {};
    services.clearSounds = [] {};
    // Deletes every task the factories made; the singleton slots are left to their own destroy
    // entries.
    services.releaseTasks = [state] {
        state->input = nullptr;
        state->tasks.clear();
    };
    return services;
}
