// CPCar: the description it reads, its set-up on the racer's body, the tuning table, its sounds and teardown.
#include "CarWorldTest.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/ScriptManager.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vehicletest;

namespace {

// Every test starts on a flat plane world with log output collected in m_log, so a test can count
// what the car logged while it was set up, run and deleted.
class CarTest : public CarWorldTest {
protected:
    void SetUp() override
    {
        // Base set-up runs first because it creates m_physics, which StartWorld needs to build the
        // plane's collision mesh and simulator.
        CarWorldTest::SetUp();
        StartWorld(LevelBuilder().Plane());
        // Each message is appended with a newline, so LogCount searches the whole accumulated
        // text.
        SetLogSink([this](int, const std::string& text) { m_log += text + "\n"; });
    }
    void TearDown() override
    {
        // The sink is detached before the base deletes the world, so messages logged during that
        // teardown no longer reach this fixture's m_log.
        SetLogSink({});
        CarWorldTest::TearDown();
    }
    // Builds a car from the description through MakeCar. Only a player car asks for sounds, and
    // lights are always asked for so the light parts exist for the tests that look at them.
    std::unique_ptr<CarFixture> Car(const std::string& xml, bool player = false)
    {
        CarOptions options;
        options.xml = xml;
        options.withSounds = player;
        options.lights = true;
        return MakeCar(*m_physics, options);
    }
    // Counts matches by restarting the search one character past each hit, so overlapping matches
    // count: "aa" is found twice in "aaa".
    int LogCount(const std::string& text) const
    {
        int count = 0;
        for (size_t at = m_log.find(text); at != std::string::npos; at = m_log.find(text, at + 1))
            ++count;
        return count;
    }
    std::string m_log;
};

// An empty description keeps every parameter at its default; the four wheels' suspension offsets
// start at -1 and the boost capacity at 100.
TEST_F(CarTest, WithoutADescriptionEveryParameterHasItsDefault)
{
    auto car = Car("");
    const CPCar::Params& p = car->Car()->GetParams();
    EXPECT_EQ(p.wheelCount, 4);
    EXPECT_EQ(p.sensorLength, 1.5f);
    EXPECT_EQ(p.wheelRadius, 0.5f);
    EXPECT_EQ(p.frontSpring, 140.0f);
    EXPECT_EQ(p.rearSpring, 150.0f);
    EXPECT_EQ(p.damping, 150.0f);
    EXPECT_EQ(p.frontGrip, 100.0f);
    EXPECT_EQ(p.rearGrip, 240.0f);
    EXPECT_EQ(p.slideLimit, 0.9f);
    EXPECT_EQ(p.forwardDrive, 100.0f);
    EXPECT_EQ(p.brakeForce, 100.0f);
    EXPECT_EQ(p.yawFactor, 0.0f);
    EXPECT_EQ(p.pitchFactor, 0.1f);
    EXPECT_FALSE(p.fixedAtLimit || p.fixedExtended || p.debugLines);
    EXPECT_EQ(car->Car()->GetShadowTextureName(), "");
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(car->Car()->GetSuspensionOffset(i), -1.0f) << i;
    EXPECT_EQ(car->Car()->GetBoostCapacity(), 100.0f);
}

TEST_F(CarTest, EveryElementOfTheDescriptionIsRead)
{
    // One description sets every element. The wheels' x and y become the sensor offset and height,
    // spring1 and spring2 the front and rear springs, and fixed="min" holds the wheels at their
    // limit. The shadow comes from a separate render element.
    auto car = Car(R"(<physics debug="true"><geometry><wheels count="4" x="0.1" y="0.2" length="1.2" radius="0.4"
                        front_min_radius="0.05" back_min_radius="0.06" fixed="min"/></geometry>
                      <params><wheels spring1="141" spring2="151" damping="152"/>
                        <speed max_front_speed="31" max_rear_speed="16"/>
                        <friction front="101" back="241" slide="0.8"/>
                        <acceleration front="500" back="99" brake="98"/>
                        <inertion yaw="0.3" pitch="0.2"/></params></physics>
                    <render><shadow name="car_shadow.tga"/></render>)");
    const CPCar::Params& p = car->Car()->GetParams();
    EXPECT_FLOAT_EQ(p.sensorOffsetX, 0.1f);
    EXPECT_FLOAT_EQ(p.sensorHeight, 0.2f);
    EXPECT_FLOAT_EQ(p.sensorLength, 1.2f);
    EXPECT_FLOAT_EQ(p.wheelRadius, 0.4f);
    EXPECT_FLOAT_EQ(p.frontOffsetLimit, 0.05f);
    EXPECT_FLOAT_EQ(p.rearOffsetLimit, 0.06f);
    EXPECT_TRUE(p.fixedAtLimit);
    EXPECT_FALSE(p.fixedExtended);
    EXPECT_TRUE(p.debugLines);
    EXPECT_EQ(p.frontSpring, 141.0f);
    EXPECT_EQ(p.rearSpring, 151.0f);
    EXPECT_EQ(p.damping, 152.0f);
    EXPECT_EQ(p.topSpeedForward, 31.0f);
    EXPECT_EQ(p.topSpeedReverse, 16.0f);
    EXPECT_EQ(p.frontGrip, 101.0f);
    EXPECT_EQ(p.rearGrip, 241.0f);
    EXPECT_FLOAT_EQ(p.slideLimit, 0.8f);
    EXPECT_EQ(p.forwardDrive, 500.0f);
    EXPECT_EQ(p.reverseDrive, 99.0f);
    EXPECT_EQ(p.brakeForce, 98.0f);
    EXPECT_FLOAT_EQ(p.yawFactor, 0.3f);
    EXPECT_FLOAT_EQ(p.pitchFactor, 0.2f);
    EXPECT_EQ(car->Car()->GetShadowTextureName(), "car_shadow.tga");
}

TEST_F(CarTest, WheelCountFixedAndDebugAsWritten)
{
    struct Case {
        const char* attributes;
        int count;
        bool atLimit, extended;
    };
    // Counts are truncated and clamped to 0..8 (3.9→3, 12 and 1e30→8, -2→0), while non-numbers
    // keep 4. fixed matches "max" or "min" in any case, and any other word sets neither flag.
    const Case cases[] = {
        {R"(count="3.9")", 3, false, false},
        {R"(count="12")", 8, false, false},
        {R"(count="-2")", 0, false, false},
        {R"(count="1e30")", 8, false, false},
        {R"(count="abc")", 4, false, false},
        {R"(count="inf")", 4, false, false},
        {R"(fixed="MAX")", 4, false, true},
        {R"(fixed="Min")", 4, true, false},
        {R"(fixed="both")", 4, false, false},
    };
    for (const Case& c : cases) {
        auto car = Car(std::string("<physics debug=\"TRUE\"><geometry><wheels ") + c.attributes +
                       "/></geometry></physics>");
        const CPCar::Params& p = car->Car()->GetParams();
        EXPECT_EQ(p.wheelCount, c.count) << c.attributes;
        EXPECT_EQ(p.fixedAtLimit, c.atLimit) << c.attributes;
        EXPECT_EQ(p.fixedExtended, c.extended) << c.attributes;
        EXPECT_FALSE(p.debugLines) << c.attributes;
    }
    // The three clamped counts (12, -2, 1e30) each log "wheel count", and "abc" and "inf" each log
    // "not a finite number"; truncating 3.9 logs nothing.
    EXPECT_EQ(LogCount("wheel count"), 3) << m_log;
    EXPECT_EQ(LogCount("not a finite number"), 2) << m_log;
}

TEST_F(CarTest, ANumberThatIsNotOneKeepsTheDefaultAndIsLogged)
{
    // "nan" and "x7" are rejected, so the springs keep 140 and 150, while the valid damping of 160
    // is taken. Each rejected attribute is logged once under its quoted name.
    auto car = Car(R"(<physics><params><wheels spring1="nan" spring2="x7" damping="160"/></params></physics>)");
    EXPECT_EQ(car->Car()->GetParams().frontSpring, 140.0f);
    EXPECT_EQ(car->Car()->GetParams().rearSpring, 150.0f);
    EXPECT_EQ(car->Car()->GetParams().damping, 160.0f);
    EXPECT_EQ(LogCount("\"spring1\""), 1);
    EXPECT_EQ(LogCount("\"spring2\""), 1);
}

TEST_F(CarTest, SensorOriginsComeFromTheWheelModelsShiftedAndRaised)
{
    CarOptions options;
    options.xml = R"(<physics><geometry><wheels x="0.2" y="0.3"/></geometry></physics>)";
    auto car = MakeCar(*m_physics, options);
    // Set up again with the model moved: the origin ignores the model's z.
    car->Part("w0")->SetPosition({1.2f, -0.8f, 5.0f});
    // Creating the car again makes it read the wheel model's new position.
    m_physics->CreateCar(car->racer.get(), false);
    CPCar* again = car->Car();
    // Traced: model at (1.2, -0.8, 5) with x=0.2 and y=0.3 gives x 1.2-0.2=1.0, y -0.8 unchanged,
    // and z replaced by the y attribute, 0.3.
    const Vector3 origin = again->GetSensorOrigin(0);
    EXPECT_FLOAT_EQ(origin.x, 1.0f);
    EXPECT_FLOAT_EQ(origin.y, -0.8f);
    EXPECT_FLOAT_EQ(origin.z, 0.3f);
    EXPECT_EQ(again->GetWheelObject(0), car->Part("w0"));
}

TEST_F(CarTest, AfterSetUpTheLightsAreOffAndTheControlsFree)
{
    auto car = Car("");
    // Of each light pair, the first part is shown and the "2" part hidden. The car and its racer
    // point at each other.
    EXPECT_TRUE(car->Part("stoplights")->IsVisible());
    EXPECT_FALSE(car->Part("stoplights2")->IsVisible());
    EXPECT_TRUE(car->Part("backlights")->IsVisible());
    EXPECT_FALSE(car->Part("backlights2")->IsVisible());
    EXPECT_FALSE(car->Car()->IsLocked());
    EXPECT_EQ(car->racer->GetCar().Get(), car->Car());
    EXPECT_EQ(car->Car()->GetOwner(), car->racer.get());
    EXPECT_EQ(car->Car()->TypeName(), "CPCar");
}

TEST_F(CarTest, MissingPartsAreSkippedAndLoggedOncePerRacer)
{
    CarOptions options;
    // The racer gets three wheel models, so wheel index 3 has none and reports no wheel object.
    options.wheels = 3;
    auto car = MakeCar(*m_physics, options);
    EXPECT_EQ(car->Car()->GetWheelObject(3), nullptr);
    RunPhysicsTime(0.5f);
    // The wheel without a model never touches; the others do.
    EXPECT_TRUE(car->Car()->IsTouching(0));
    EXPECT_FALSE(car->Car()->IsTouching(3));
    // The missing wheel model and each other missing part are logged once, not once per physics
    // step.
    EXPECT_EQ(LogCount("wheel model"), 1) << m_log;
    EXPECT_EQ(LogCount("is missing; it is skipped"), 1) << m_log;
    // The "glass" message only appears once the level has started, and again only once across
    // another half second of frames.
    m_gameData->levelStarted = true;
    RunPhysicsTime(0.5f);
    EXPECT_EQ(LogCount("\"glass\""), 1) << m_log;
}

TEST_F(CarTest, WithoutARigidBodyTheCarHasNoSensorsAndIsLogged)
{
    // A racer built without parts or a rigid body still gets a car, which Cleanup detaches again.
    CPGameObject racer("PLAYER");
    m_physics->CreateCar(&racer, false);
    ASSERT_TRUE(racer.GetCar());
    EXPECT_EQ(LogCount("no rigid body"), 1) << m_log;
    m_physics->Cleanup();
    EXPECT_FALSE(racer.GetCar());
}

TEST_F(CarTest, ThePlayersCarSendsItsCameraAndDriveValuesToTheJeepScript)
{
    TempDir folder;
    const auto oldRoot = GetPathResolver().Root();
    // The path root points at a temporary folder holding a script list that names "jeep" and an
    // empty jeep.lua, so LoadList finds exactly that script.
    GetPathResolver().SetRoot(folder.Path());
    folder.Write("Data/Scripts/list.dat", "jeep\n");
    folder.Write("Data/Scripts/jeep.lua", "");
    CPLuaScript* jeep = nullptr;
    {
        ScriptManager scripts;
        ASSERT_TRUE(scripts.LoadList());
        jeep = scripts.GetScript("jeep").Get();
        ASSERT_TRUE(jeep && jeep->Start());
        const std::string xml = R"(<camera fov_div="2"/><physics><params>
            <speed angle="10" max_front_speed="30"/>
            <acceleration accel_front="1.5" accel_back="0.5" speed_front="40" speed_back="12"/></params></physics>)";
        // The player car sends angle, fov_div, accel_front and accel_back as set_car_params, then
        // speed_front and speed_back as set_car_params2, each with two decimals. The opponent
        // sends nothing.
        auto player = Car(xml, true);
        auto opponent = Car(xml, false);
        // A player car without an angle sends no commands. The one with only an angle sends it
        // with zeros for every other value, giving the last two expected entries.
        auto noAngle = Car(R"(<physics><params><speed max_front_speed="30"/></params></physics>)", true);
        auto missing = Car(R"(<physics><params><speed angle="1"/></params></physics>)", true);

        std::vector<std::string> received;
        // Drains every queued command, writing each as name:params joined by commas, in the order
        // the cars sent them.
        while (jeep->NextCommand()) {
            const ScriptCommand* command = jeep->GetCurrentCommand();
            std::string text = command->name + ":";
            for (size_t i = 0; i < command->params.size(); ++i)
                text += (i ? "," : "") + command->params[i];
            received.push_back(text);
        }
        EXPECT_EQ(received, (std::vector<std::string>{"set_car_params:10.00,2.00,1.50,0.50",
                                                      "set_car_params2:40.00,12.00",
                                                      "set_car_params:1.00,0.00,0.00,0.00",
                                                      "set_car_params2:0.00,0.00"}));
    }
    delete jeep;
    // The root is restored so later tests resolve paths under the real folder again.
    GetPathResolver().SetRoot(oldRoot);
}

TEST_F(CarTest, ThePlayersCarLoadsItsThreeSoundsAndStopsTwoWhenDeleted)
{
    // Fetched before any car is made, because only cars created afterwards load their sounds from
    // this recorder.
    RecordingSoundSystem& sounds = Sounds();
    auto player = Car("", true);
    auto opponent = Car("", false);
    // Three loads in all, all from the player car: engine and skid ask for a new instance, boost
    // does not, and none is 3D.
    ASSERT_EQ(sounds.loaded.size(), 3u);
    RecordingSound* engine = sounds.Find("main.wav");
    RecordingSound* skid = sounds.Find("vizg.wav");
    RecordingSound* boost = sounds.Find("nitro.wav");
    ASSERT_TRUE(engine && skid && boost);
    EXPECT_TRUE(engine->forceNew);
    EXPECT_TRUE(skid->forceNew);
    EXPECT_FALSE(boost->forceNew);
    EXPECT_FALSE(engine->is3D || skid->is3D || boost->is3D);
    EXPECT_TRUE(player->Car()->HasSounds());
    EXPECT_FALSE(opponent->Car()->HasSounds());
    EXPECT_EQ(opponent->Car()->GetEngineSound(), nullptr);

    // Deleting the world stops the engine and skid sounds once each, leaves boost alone, and
    // detaches the car from its racer.
    m_physics->Cleanup();
    EXPECT_EQ(engine->stops, 1);
    EXPECT_EQ(skid->stops, 1);
    EXPECT_EQ(boost->stops, 0);
    EXPECT_FALSE(player->racer->GetCar());
}

TEST_F(CarTest, ASoundThatDoesNotLoadIsLoggedAndNeverPlayed)
{
    RecordingSoundSystem& sounds = Sounds();
    // The engine sound fails to load, so the car has none and logs it once. A second of racing
    // afterwards never plays the skid sound.
    sounds.failing = "main.wav";
    auto player = Car("", true);
    EXPECT_EQ(player->Car()->GetEngineSound(), nullptr);
    EXPECT_EQ(LogCount("did not load"), 1) << m_log;
    m_gameData->levelStarted = true;
    RunPhysicsTime(1);
    EXPECT_EQ(sounds.Find("vizg.wav")->plays, 0);
}

TEST_F(CarTest, AnotherCarForTheSameRacerReplacesTheFirst)
{
    auto car = Car("");
    CPCar* first = car->Car();
    // A second CreateCar for the same racer puts a new car in place of the first, and that new car
    // still settles onto the plane.
    m_physics->CreateCar(car->racer.get(), false);
    EXPECT_NE(car->Car(), first);
    RunPhysicsTime(0.5f);
    EXPECT_TRUE(car->Car()->IsTouching(0));
}

TEST_F(CarTest, TheTuningTableNamesNineteenParametersWithTheirSteps)
{
    auto car = Car("");
    CPCar* c = car->Car();
    // Step of each of the nineteen tuning entries; Tune(i, 2) moves entry i by two steps.
    const float steps[CPCar::kTuningCount] = {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 1, 1, 10, 1,
                                              1,     1,     1,     0.05f, 1,     1,     0.1f, 0.05f, 0.05f};
    for (int i = 0; i < CPCar::kTuningCount; ++i) {
        const float before = c->GetTuning(i);
        EXPECT_TRUE(c->Tune(i, 2));
        EXPECT_NEAR(c->GetTuning(i) - before, 2 * steps[i], 1e-4) << i;
    }
    // Entry 8 steps by 10, moving damping 150→170. Entry 9 steps by 1, moving the forward drive
    // 100→102.
    EXPECT_FLOAT_EQ(c->GetParams().damping, 170.0f);
    EXPECT_FLOAT_EQ(c->GetParams().forwardDrive, 102.0f);
    // Indices outside 0..18 are rejected, and a NaN or infinite amount is refused, leaving
    // frontSpring at the 142 set by the loop. GetTuning returns 0 for an index outside the table.
    EXPECT_FALSE(c->Tune(-1, 1));
    EXPECT_FALSE(c->Tune(19, 1));
    EXPECT_FALSE(c->Tune(6, NAN));
    EXPECT_FALSE(c->Tune(6, INFINITY));
    EXPECT_FLOAT_EQ(c->GetParams().frontSpring, 142.0f);
    EXPECT_EQ(c->GetTuning(19), 0.0f);
}

} // namespace
