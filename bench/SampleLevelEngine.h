#pragma once
// What a level of the sample game folder needs to load, on the in-memory device: the folder served, the renderer
// started, the scene, vehicle and sky services, the description manager with the animation readers, the physics,
// the game data (the player drives the hawk) and the computer cars' task. A level made on it goes before it.

#include "Core/GameData.h"
#include "Core/TaskKernel.h"
#include "DynamicSky/SkyScape.h"
#include "Level/ComputerCars.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneServices.h"
#include "Vehicles/Physics.h"
#include "Vehicles/VehiclesInstall.h"

#include <memory>

struct SampleLevelEngine {
    SampleLevelEngine()
    {
        GetPathResolver().SetRoot(VX_GAME_FOLDER);
        InstallRenderServices();
        InstallSceneServices();
        InstallVehicles();
        InstallDynamicSky();
        render->Start();
        InstallAnimationReaders(*descriptions);
        data->playerCarName = "hawk";
    }
    ~SampleLevelEngine()
    {
        // What a level made cars and bodies of goes before the descriptions and the renderer they draw with.
        computerCars.reset();
        physics.reset();
        descriptions.reset();
        if (render->IsRunning())
            render->Stop();
        render.reset();
        materials.reset();
    }
    SampleLevelEngine(const SampleLevelEngine&) = delete;
    SampleLevelEngine& operator=(const SampleLevelEngine&) = delete;

    TaskKernel kernel;
    std::unique_ptr<MaterialManager> materials = std::make_unique<MaterialManager>();
    std::unique_ptr<CPRender> render =
        std::make_unique<CPRender>([]() -> GfxDevice* { return NullDevice::Create(); });
    std::unique_ptr<DescriptionManager> descriptions = std::make_unique<DescriptionManager>();
    std::unique_ptr<CPPhysics> physics = std::make_unique<CPPhysics>();
    std::unique_ptr<CPGameData> data = std::make_unique<CPGameData>();
    std::unique_ptr<AI_Task> computerCars = std::make_unique<AI_Task>();
};
