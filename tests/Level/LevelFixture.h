/*
 * Builds, for each test, the engine state a level load needs, and takes it down again in reverse.
 * SetUp saves the global Config values it changes, sets a 320 by 240 window with the other options
 * off, and points the path resolver at the temp folder. It clears pack archives so that only that
 * folder is read, installs the service sets, and writes the effects, meshes and descriptions. It
 * then creates the kernel, materials, a started renderer, descriptions, physics, game data and the
 * computer-car task, in that order. TearDown destroys the level first, then everything else from
 * newest to oldest, and restores Config; Load makes a fresh CPLevel on each call.
 */
#pragma once
// A game folder of the test's own with the engine a level loads into: a started renderer on the null device,
// materials, descriptions, the physics world, the game data, the computer-car task and the task kernel. Writers
// put level files and descriptions (a box, a flat road, cars with camera blocks) into the folder.

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/PackArchive.h"
#include "Core/TaskKernel.h"
#include "Level/ComputerCars.h"
#include "Level/Level.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneServices.h"
#include "TestSupport/TempDir.h"
#include "Vehicles/Physics.h"
#include "Vehicles/VehiclesInstall.h"
#include "levelwriter/LevelWriter.h"
#include "scenewriters/SceneWriters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace leveltest {

namespace lw = levelwriter;
namespace sw = scenewriters;

class LevelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything changes them, so TearDown can put every global back. soundVolume
        // is saved though not set here, so a test's change to it does not outlive the test.
        m_saved = {Config::screenWidth, Config::screenHeight, Config::fullScreen, Config::rolling,
                   Config::quadlevels, Config::blur};
        m_savedPlane = Config::plane;
        m_savedVolume = Config::soundVolume;
        Config::screenWidth = 320;
        Config::screenHeight = 240;
        Config::fullScreen = 0;
        Config::rolling = 0;
        Config::quadlevels = 0;
        Config::plane = 0;
        Config::blur = 0;
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
        InstallRenderServices();
        InstallSceneServices();
        InstallVehicles();
        // Each effect is just enough text for the names to exist: one technique with a single
        // fixed pass.
        for (const char* effect : {"simple.fx", "shad2.fx", "terrain2.fx"})
            m_dir.Write(std::string("Data/Effects/") + effect, "fx 1\ntechnique t\n  pass p\n    fixed\n");
        WriteMeshes();
        m_kernel = std::make_unique<TaskKernel>();
        m_materials = std::make_unique<MaterialManager>();
        // The renderer is given a factory rather than a device and starts on the null device; the
        // test stops here if Start fails.
        m_render = std::make_unique<CPRender>([]() -> GfxDevice* { return NullDevice::Create(); });
        ASSERT_TRUE(m_render->Start());
        m_descriptions = std::make_unique<DescriptionManager>();
        m_physics = std::make_unique<CPPhysics>();
        m_data = std::make_unique<CPGameData>();
        // The player's car is the "racer" description that WriteMeshes put in the folder.
        m_data->playerCarName = "racer";
        m_cars = std::make_unique<AI_Task>();
    }
    void TearDown() override
    {
        // The level goes first, before the services and the task it was loaded into; the rest
        // follow from newest to oldest.
        m_level.reset();
        m_cars.reset();
        m_data.reset();
        m_physics.reset();
        m_descriptions.reset();
        // Stop only a renderer that is running: if Start failed in SetUp, there is nothing to
        // stop.
        if (m_render->IsRunning())
            m_render->Stop();
        m_render.reset();
        m_materials.reset();
        m_kernel.reset();
        // Same order as the save in SetUp, element for element.
        std::tie(Config::screenWidth, Config::screenHeight, Config::fullScreen, Config::rolling, Config::quadlevels,
                 Config::blur) = m_saved;
        Config::plane = m_savedPlane;
        Config::soundVolume = m_savedVolume;
        ClearPackArchives();
    }

    /// A box, a flat road 2000 wide, the road physics of every sky number, and cars: "racer" for the player
    /// and hawk1..hawk5 for level1's opponents.
    void WriteMeshes()
    {
        sw::P3dObject box;
        box.name = "box";
        box.mesh = sw::CannedBox({0, 0, 1}, {1, 1, 1});
        Mesh("box.p3d", {box});
        sw::P3dObject road;
        road.name = "road";
        road.mesh = sw::CannedQuad(1000);
        Mesh("road.p3d", {road});
        // Sky numbers 0 to 10, so eleven road descriptions, all on the same flat road mesh.
        for (int sky = 0; sky <= 10; ++sky)
            Description("road_phys" + std::to_string(sky) + ".rdf", sw::RdfWriter("road.p3d").Section("road").Key(
                                                                         "effectfile", "simple.fx"));
        // Rocks come in the older mesh form, which has no physics part: their scale is baked into the mesh.
        sw::OldObject rock;
        rock.name = "rock";
        rock.mesh = sw::CannedBox({0, 0, 1}, {1, 1, 1});
        const sw::Bytes rockBytes = sw::WriteOldMesh({0, {rock}}).bytes;
        m_dir.Write("Data/Meshes/rock.msh", std::string(rockBytes.begin(), rockBytes.end()));
        Description("rock.rdf", sw::RdfWriter("rock.msh").Section("rock").Key("effectfile", "simple.fx"));
        // Every other object description a level may name is the plain box.
        for (const char* name :
             {"tree", "track_straight", "track_bend", "flag", "arrow_blue", "checkpoint", "level1", "land"})
            Description(std::string(name) + ".rdf", Box());
        Car("racer.rdf", "racer.xml");
        // The player's camera blocks: a main camera, and a camera3 entry with its own distance,
        // height and blur.
        m_dir.Write("Data/Descriptions/racer.xml", "<camera distance=\"8\" height=\"3\" angle=\"30\" "
                                                   "angle_div=\"5\" distance_div=\"6\" blur=\"0.25\" fov=\"60\"/>"
                                                   "<camera3 distance=\"12\" height=\"5\" blur=\"0.75\"/>");
        m_dir.Write("Data/Descriptions/hawk.xml", "<camera distance=\"9\" height=\"4\" angle=\"20\" min=\"12.7\" "
                                                  "max=\"40\"/>");
        // Six enemy descriptions, hawk1_enemy to hawk6_enemy, share one camera file.
        for (int i = 1; i <= 6; ++i)
            Car("hawk" + std::to_string(i) + "_enemy.rdf", "hawk.xml");
    }
    static sw::RdfWriter Box() { return sw::RdfWriter("box.p3d").Section("box").Key("effectfile", "simple.fx"); }
    void Car(const std::string& name, const std::string& xml)
    {
        // The description key comes before the first section and points the car at its camera
        // file.
        Description(name, sw::RdfWriter("box.p3d").Key("description", xml).Section("box").Key("effectfile",
                                                                                                 "simple.fx"));
    }
    void Mesh(const std::string& name, std::vector<sw::P3dObject> objects)
    {
        const sw::Bytes bytes = sw::WriteP3d({0, std::move(objects), std::nullopt}).bytes;
        m_dir.Write("Data/Meshes/" + name, std::string(bytes.begin(), bytes.end()));
    }
    void Description(const std::string& name, const sw::RdfWriter& rdf)
    {
        // Descriptions go into Data/Meshes next to the meshes; only the camera XML goes into
        // Data/Descriptions.
        m_dir.Write("Data/Meshes/" + name, rdf.Text());
    }
    void WriteLevel(const std::string& name, const lw::Level& level)
    {
        const lw::Bytes bytes = lw::WriteLevel(level);
        m_dir.Write("Data/Levels/" + name + ".lvl", std::string(bytes.begin(), bytes.end()));
    }
    /// A new level object loading `name`.
    bool Load(const std::string& name, bool single = false, bool reversed = false)
    {
        // The old level is destroyed before the new one is constructed, so two levels never exist
        // at once.
        m_level.reset();
        m_level = std::make_unique<CPLevel>();
        return m_level->Load(name, single, reversed);
    }

    TempDir m_dir;
    std::unique_ptr<TaskKernel> m_kernel;
    std::unique_ptr<MaterialManager> m_materials;
    std::unique_ptr<CPRender> m_render;
    std::unique_ptr<DescriptionManager> m_descriptions;
    std::unique_ptr<CPPhysics> m_physics;
    std::unique_ptr<CPGameData> m_data;
    std::unique_ptr<AI_Task> m_cars;
    std::unique_ptr<CPLevel> m_level;

private:
    // Same order as the tuple built in SetUp and the std::tie in TearDown.
    std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t> m_saved;
    float m_savedPlane = 0;
    float m_savedVolume = 0;
};

} // namespace leveltest
