// The sample car "hawk" as the game folder holds it: its description, mesh and driving parameters load, every part
// the car reads sits under the body, it drives at its designed speed, and the sample builder's settings fix.
#include "Vehicles/Car.h"
#include "Vehicles/Physics.h"

#include "Scene/SceneTestSupport.h"
#include "VehicleFixtures.h"

#include "Core/Timer.h"
#include "samplebuilder/SampleConfig.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace scenetest;

namespace {

// Reads a sample file from the source tree whole. Binary mode keeps its line endings byte for
// byte. If the file cannot be opened, the stream fails and the iterator range is empty, so the
// result is an empty string.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/sample/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SampleHawkTest : public SceneTest {
protected:
    // Sets the mass divisor to 100 before any car loads. 100 is the value the sample builder
    // raises a missing or non-positive divisor to. It then writes the sample meshes and copies the
    // hawk's mesh and description into the test folder, where Load finds them.
    void SetUp() override
    {
        SceneTest::SetUp();
        Config::weight_div = 100;
        std::string error;
        ASSERT_TRUE(scenewriters::WriteSampleMeshes(m_dir.Path(), error)) << error;
        Write("Data/Meshes/hawk.rdf", SampleFile("Data/Meshes/hawk.rdf"));
        Write("Data/Descriptions/hawk.xml", SampleFile("Data/Descriptions/hawk.xml"));
    }
    void TearDown() override
    {
        m_physics.reset();
        SceneTest::TearDown();
        // Clears the frame step so the driving test's 1/60 s does not carry into later tests.
        g_frameTime = 0;
    }
    std::unique_ptr<CPPhysics> m_physics = std::make_unique<CPPhysics>();
    // Only the driving test builds a level. The other tests load the car without ground.
    std::unique_ptr<vehicletest::LevelFixture> m_level;
};

TEST_F(SampleHawkTest, EveryPartTheCarReadsIsADirectChildOfTheBody)
{
    CountedPtr<CPGameObject> hawk = Load("hawk.rdf");
    ASSERT_TRUE(hawk);
    EXPECT_EQ(hawk->GetName(), "body");
    EXPECT_EQ(hawk->GetDescriptionName(), "hawk.xml");
    std::vector<std::string> names;
    for (const auto& child : hawk->GetChildren())
        names.push_back(child->GetName());
    // Each name must be among the body's direct children, not deeper. The glass is then looked up
    // by name and must carry exactly one child, a sprite.
    for (const char* part : {"w0", "w1", "w2", "w3", "glass", "stoplights", "stoplights2", "backlights",
                             "backlights2", "lflarerear", "rflarerear", "headlight"})
        EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
    CountedPtr<CPGameObject> glass = hawk->FindChild("glass");
    ASSERT_TRUE(glass);
    ASSERT_EQ(glass->GetChildren().size(), 1u);
    EXPECT_EQ(glass->GetChildren()[0]->GetKind(), GameObjectKind::Sprite);
    // Mass as read with the divisor set in SetUp.
    EXPECT_FLOAT_EQ(hawk->GetPhysicData()->GetMass(), 15.0f);
}

TEST_F(SampleHawkTest, TheHawkReadsItsDescriptionAndReachesAbout44UnitsASecond)
{
    m_level = vehicletest::MakeLevel(vehicletest::LevelBuilder().Plane(400, 20));
    // The level's collision mesh is built and the simulator started before the car is added.
    ASSERT_TRUE(m_physics->BuildLevelCollisionMesh(m_level->mesh.get()));
    m_physics->InitSimulator();
    CountedPtr<CPGameObject> hawk = Load("hawk.rdf");
    ASSERT_TRUE(hawk);
    hawk->SetPosition({0, 300, 1.5f});
    m_physics->AddActive(hawk);
    m_physics->AddObject(hawk, true, 1);
    // Creating the car reads the description, so the drive, wheel count, shadow texture and sensor
    // origin checked below come from hawk.xml.
    m_physics->CreateCar(hawk, false);
    CPCar* car = hawk->GetCar().Get();
    ASSERT_TRUE(car);
    EXPECT_EQ(car->GetParams().forwardDrive, 500.0f);
    EXPECT_EQ(car->GetWheelCount(), 4);
    EXPECT_EQ(car->GetShadowTextureName(), "hawk_shadow.tga");
    EXPECT_FLOAT_EQ(car->GetSensorOrigin(3).x, -0.8f);
    EXPECT_FLOAT_EQ(car->GetSensorOrigin(3).y, 1.3f);

    // The input (1, 0) is set once, before the loop, and is not touched again while it runs.
    m_physics->SetCarInput(hawk, 1, 0);
    g_frameTime = 1.0f / 60;
    // 12 × 40 = 480 frames of 1/60 s, so 8 simulated seconds.
    for (int frame = 0; frame < 12 * 40; ++frame)
        m_physics->Update();
    // 44 on the level; the drive's torque lifts the nose a little, and the rear wheels' climbing help adds some.
    EXPECT_GT(car->GetSpeed(), 42.0f);
    EXPECT_LT(car->GetSpeed(), 52.0f);
    // The car kept within 3 units of x = 0 and crossed y = 0 after starting at y = 300. That means
    // it covered more than 300 units in 8 s, an average above 37.5 per second.
    EXPECT_LT(std::fabs(hawk->GetPosition().x), 3.0f);
    EXPECT_LT(hawk->GetPosition().y, 0);
}

// The divisor line is raised to 100 when it is zero, negative or not a number, and kept when
// positive. When it is missing, a line is appended. The appended line follows CRLF if the file
// uses it, and otherwise "\n"; a final line without an ending first gets "\n". An empty file gets
// CRLF. A key that only begins with weight_div does not count.
TEST(SampleConfig, AMassDivisorOfZeroOrLessIsRaisedAndEveryOtherLineKept)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"screenWidth = 800\r\nweight_div = 0\r\nfullScreen = 0\r\n",
         "screenWidth = 800\r\nweight_div = 100\r\nfullScreen = 0\r\n"},
        {"weight_div = -5\n", "weight_div = 100\n"},
        {"weight_div=abc", "weight_div = 100"},
        {"weight_div = 7\r\n", "weight_div = 7\r\n"},
        {"screenWidth = 800\r\n", "screenWidth = 800\r\nweight_div = 100\r\n"},
        {"screenWidth = 800", "screenWidth = 800\nweight_div = 100\n"},
        {"", "weight_div = 100\r\n"},
        {"weight_divisor = 0\n", "weight_divisor = 0\nweight_div = 100\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samplebuilder::RaiseWeightDivisor(c.in), c.out) << c.in;
}

// Lines are matched by their first field. The input's lines stay first and unchanged, and sample
// actions missing from it follow in the sample's order. A last line without an ending first gets
// CRLF.
TEST(SampleConfig, BindingsGainTheSampleActionsTheyLackAndKeepTheirOwn)
{
    const char* sample = "up;Accelerate;Up;false\r\nfire;Fire;Space;false\r\nmine;Mine;M;false\r\n";
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // The player's own key for fire stays; up and mine come from the sample.
        {"fire;Shoot;LCtrl;false\r\n",
         "fire;Shoot;LCtrl;false\r\nup;Accelerate;Up;false\r\nmine;Mine;M;false\r\n"},
        {"look;Look;3;true", "look;Look;3;true\r\nup;Accelerate;Up;false\r\nfire;Fire;Space;false\r\nmine;Mine;M;false\r\n"},
        {"", "up;Accelerate;Up;false\r\nfire;Fire;Space;false\r\nmine;Mine;M;false\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samplebuilder::AddMissingActions(c.in, sample), c.out) << c.in;
    // A file that has them all is left byte for byte.
    EXPECT_EQ(samplebuilder::AddMissingActions(sample, sample), sample);
}

} // namespace

namespace {

TEST_F(SampleHawkTest, EveryWeaponHasAHiddenMountWithFourFlares)
{
    CountedPtr<CPGameObject> hawk = Load("hawk.rdf");
    ASSERT_TRUE(hawk);
    // Each weapon mount must be a hidden direct child of the body, holding sprites flare_<name>,
    // flare_<name>_01, _02 and _03. The heavy gun also has a child named stvol.
    for (const std::string name : {"lgun", "mgun", "mgun2x", "lgun2x", "hmgun", "ssrlauncher", "rlauncher", "plasma",
                                   "shotgun", "autoshotgun", "gauss", "firethrower"}) {
        CountedPtr<CPGameObject> mount = hawk->FindChild(name);
        ASSERT_TRUE(mount) << name;
        EXPECT_EQ(mount->GetParent(), hawk.Get()) << name;
        EXPECT_FALSE(mount->IsVisible()) << name;
        for (const std::string suffix : {"", "_01", "_02", "_03"}) {
            CountedPtr<CPGameObject> flare = mount->FindChild("flare_" + name + suffix);
            ASSERT_TRUE(flare) << name << suffix;
            EXPECT_EQ(flare->GetKind(), GameObjectKind::Sprite);
        }
    }
    EXPECT_TRUE(hawk->FindChild("hmgun")->FindChild("stvol"));
}

} // namespace
