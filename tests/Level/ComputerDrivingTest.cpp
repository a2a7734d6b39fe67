// The computer drivers on the sample's stadium path (160 nodes) and on a square with sharp corners. Cars are
// racers with a car part and no physics: the test hands each step's state in and reads the controls back.

#include "Core/Timer.h"
#include "Level/ComputerCars.h"
#include "Level/Level.h"
#include "Level/Spline.h"
#include "Vehicles/Car.h"
#include "levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kStep = AI_Task::kStep;

SplineRecord FromWriter(const levelwriter::Spline& s)
{
    SplineRecord r{s.name, s.closed, {}};
    for (const auto& g : s.segments)
        r.segments.push_back({g.p0, g.c1, g.c2, g.p3});
    return r;
}

SplineRecord Square(float half)
{
    const Vector3 corners[] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    SplineRecord r{"c_path", true, {}};
    for (int i = 0; i < 4; ++i) {
        const Vector3 a = corners[i], b = corners[(i + 1) % 4];
        r.segments.push_back({a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b});
    }
    return r;
}

/// A racer with a car part, as the level builds them (no body: the physics is not needed to read the controls).
struct TestCar {
    explicit TestCar(const std::string& name) : racer(name)
    {
        car = std::make_unique<CPCar>(&racer);
        racer.SetCar(car.get());
    }
    ~TestCar() { racer.SetCar(nullptr); } // the racer lets go of its part while the part still exists
    RacerObject racer;
    std::unique_ptr<CPCar> car;
};

class ComputerDriving : public ::testing::Test {
protected:
    void SetUp() override { UsePath(FromWriter(levelwriter::Stadium("c_path", 500, 150))); }
    void TearDown() override { g_frameTime = 0; }

    void UsePath(const SplineRecord& record)
    {
        auto spline = std::make_unique<CPSpline>();
        ASSERT_TRUE(spline->Build(record));
        m_level.pathSpline = std::move(spline);
        m_vehicle = m_task.Vehicle(0);
        m_vehicle->SetPathNode(0, m_level.pathSpline->firstNode);
    }
    /// The node nearest `point` on the path.
    CPLine* NodeAt(const Vector3& point)
    {
        CPLine* node = nullptr;
        float band = 1000;
        m_level.pathSpline->NearestPoint(point, band, 0, node);
        return node;
    }
    static float Heading(const CPLine* node, bool reversed = false) { return CPSpline::Heading(node, reversed); }
    /// Car 0 at `position` heading `heading`, at `speed`, past its start phase, its path hint at `hint`.
    void Place(const Vector3& position, float heading, float speed, CPLine* hint)
    {
        m_car.racer.SetPosition(position);
        m_task.SetVehicleInput(0, &m_car.racer, {std::cos(heading), std::sin(heading), 0}, speed, nullptr, 4, 40);
        m_vehicle->pathNode = hint;
        m_vehicle->startTime = 5;
    }
    /// Car 0 on `node`'s middle with the path `pathLeft` radians to the driver's left (which the left-handed view
    /// shows clockwise in x, y terms).
    void PlaceOn(CPLine* node, float pathLeft, float speed = 0)
    {
        Place(node->centre, Heading(node, m_level.reversed) + pathLeft, speed, node);
    }
    float Throttle() const { return m_car.racer.m_throttle; }
    float Steering() const { return m_car.racer.m_steering; }
    float Nitro() const { return m_car.car->GetBoostAmount(); }
    bool Braking() const { return m_car.car->GetHandbrake(); }

    CPLevel m_level;
    TestCar m_car{"car"};
    TestCar m_other{"other"};
    AI_Task m_task;
    AI_Vehicle* m_vehicle = nullptr;
};

TEST_F(ComputerDriving, EachSlotDrivesEveryFifthFrameWithTheStepsItSaved)
{
    std::vector<std::unique_ptr<TestCar>> cars;
    for (int k = 0; k < 5; ++k) {
        cars.push_back(std::make_unique<TestCar>("car" + std::to_string(k)));
        m_task.SetVehicleInput(k, &cars[k]->racer, {1, 0, 0}, 0, nullptr, 4, 40);
    }
    g_frameTime = 1.0f / 60;
    float before[5] = {};
    for (int frame = 0; frame < 20; ++frame) {
        m_task.Update();
        for (int k = 0; k < 5; ++k) {
            const float now = m_task.Vehicle(k)->startTime;
            const int steps = int(std::lround((now - before[k]) / kStep));
            before[k] = now;
            const int expected = frame % 5 != k ? 0 : frame == k ? k + 1 : 5;
            EXPECT_EQ(steps, expected) << "frame " << frame << " slot " << k;
        }
    }

    // A frame time that is no number adds nothing; a stalled frame runs at most 60 steps.
    for (float dt : {std::nanf(""), std::numeric_limits<float>::infinity(), -1.0f})
        g_frameTime = dt, m_task.Update();
    const float start = m_task.Vehicle(0)->startTime;
    ASSERT_EQ(m_task.slot, 3);
    g_frameTime = 10;
    m_task.Update(), m_task.Update();
    EXPECT_NEAR(m_task.Vehicle(0)->startTime - start, 0, 1e-4);
    m_task.Update();
    EXPECT_NEAR(m_task.Vehicle(0)->startTime - start, 60 * kStep, 1e-3);
    EXPECT_LT(m_task.accumulators[0], kStep) << "what a stall leaves undriven is dropped";
    m_task.ReleaseTargets();
}

TEST_F(ComputerDriving, ALockedCarOrOneWithoutACarOrWithNoNumbersIsNotDriven)
{
    RacerObject bare("bare");
    const struct {
        const char* what;
        RacerObject* racer;
        bool lock;
        float speed;
    } cases[] = {{"locked", &m_car.racer, true, 0}, {"without a car", &bare, false, 0},
                 {"speed no number", &m_car.racer, false, std::nanf("")}};
    for (const auto& c : cases) {
        m_car.racer.SetLocked(c.lock);
        m_vehicle->startTime = 0;
        m_task.SetVehicleInput(0, c.racer, {1, 0, 0}, c.speed, nullptr, 4, 40);
        for (int i = 0; i < 400; ++i)
            m_vehicle->Drive(kStep);
        EXPECT_EQ(m_vehicle->startTime, 0.0f) << c.what;
        EXPECT_EQ(Throttle(), 0.0f) << c.what;
    }
    m_task.ReleaseTargets();
}

TEST_F(ComputerDriving, TheFirstFiveSecondsGoStraightAtFullThrottleWithNitro)
{
    CPLine* node = NodeAt({0, -150, 0});
    PlaceOn(node, 0.5f, 20);
    m_vehicle->startTime = 0;
    for (int i = 0; i < 299; ++i) {
        m_vehicle->Drive(kStep);
        ASSERT_FLOAT_EQ(Throttle(), 0.85f) << i;
        ASSERT_EQ(Steering(), 0.0f) << i;
        ASSERT_EQ(Nitro(), 1.0f) << i;
    }
    m_vehicle->Drive(kStep);
    m_vehicle->Drive(kStep);
    EXPECT_GT(Steering(), 0.1f) << "driving proper turns onto the path";
}

TEST_F(ComputerDriving, SteeringIsTheSquaredHeadingErrorLeftPositive)
{
    const struct {
        float pathLeft, steering;
    } cases[] = {{0.3f, 0.3f * 0.3f / 0.7f}, {-0.3f, -0.3f * 0.3f / 0.7f}, {0.01f, 0}, {1.2f, 0.7f}};
    CPLine* node = NodeAt({0, -150, 0});
    for (const auto& c : cases) {
        PlaceOn(node, c.pathLeft);
        m_vehicle->Drive(kStep);
        EXPECT_NEAR(Steering(), c.steering, 1e-4) << c.pathLeft;
    }
}

TEST_F(ComputerDriving, TheLookAheadFollowsTheLastThrottle)
{
    // In the middle of a bend, heading along the next node: two nodes ahead the path turns on, one ahead it does not.
    CPLine* node = NodeAt({-400, 0, 0});
    const struct {
        float throttle;
        bool turns;
    } cases[] = {{1.0f, true}, {1.2f, true}, {0.2f, false}, {-1.0f, false}};
    for (const auto& c : cases) {
        Place(node->centre, Heading(CPSpline::Ahead(node, 1, false)), 0, node);
        m_vehicle->throttle = c.throttle;
        m_vehicle->Drive(kStep);
        if (c.turns)
            EXPECT_GT(Steering(), 0.003f) << c.throttle << ": every bend of the stadium turns left";
        else
            EXPECT_NEAR(Steering(), 0.0f, 1e-6) << c.throttle;
    }
}

TEST_F(ComputerDriving, PaceFollowsThePlayersPlaceOnTheRing)
{
    // Limits 4 and 40 on the 160-node ring; positive: the player is ahead by that many nodes.
    const struct {
        int playerAhead;
        float throttle;
        bool nitro;
    } cases[] = {{2, 1.02f, true},   {30, 0.85f, true},  {55, 0.85f, true}, {70, 0.17f, false},
                 {-30, 0.85f, false}, {-2, 0.85f, true}, {0, 0.85f, true}};
    CPLine* node = NodeAt({0, -150, 0});
    for (bool reversed : {false, true}) {
        m_level.reversed = reversed;
        for (const auto& c : cases) {
            m_level.pathStartNode = CPSpline::Ahead(node, c.playerAhead, reversed);
            PlaceOn(node, 0);
            m_vehicle->Drive(kStep);
            EXPECT_FLOAT_EQ(Throttle(), c.throttle) << c.playerAhead << (reversed ? " reversed" : "");
            EXPECT_EQ(Nitro(), c.nitro ? 1.0f : 0.0f) << c.playerAhead << (reversed ? " reversed" : "");
        }
    }
}

TEST_F(ComputerDriving, ACarThatDoesNotMoveBacksOutForALittleOverTwoSeconds)
{
    CPLine* node = NodeAt({0, -150, 0});
    PlaceOn(node, 0.3f);
    m_vehicle->lastPosition = node->centre;
    const float steering = 0.3f * 0.3f / 0.7f;
    int firstBack = -1, backSteps = 0;
    Vector3 position = node->centre;
    for (int i = 0; i < 300; ++i) {
        m_vehicle->Drive(kStep);
        if (Throttle() < 0) {
            EXPECT_FLOAT_EQ(Throttle(), -0.85f);
            EXPECT_NEAR(Steering(), -steering, 1e-4);
            if (firstBack < 0)
                firstBack = i;
            ++backSteps;
            // Backing out moves the car, so that it is not found stuck again afterwards.
            position.x += 0.1f;
            m_car.racer.SetPosition(position);
            m_task.SetVehicleInput(0, &m_car.racer, m_vehicle->forward, 0, nullptr, 4, 40);
        } else {
            EXPECT_NEAR(Steering(), steering, 1e-2);
        }
    }
    EXPECT_NEAR(firstBack, 90, 1) << "the first check after 1.5 s";
    EXPECT_NEAR(backSteps, 121, 1);
}

TEST_F(ComputerDriving, BrakingNeedsAFullTurnAndSpeedAboveFive)
{
    CPLine* node = NodeAt({0, -150, 0});
    const struct {
        float pathLeft, speed;
        bool brakes;
    } cases[] = {{1.0f, 4, false}, {1.0f, 6, true}, {-1.0f, 6, true}, {0.5f, 6, false}};
    for (const auto& c : cases) {
        PlaceOn(node, c.pathLeft, c.speed);
        m_vehicle->Drive(kStep);
        EXPECT_EQ(Braking(), c.brakes) << c.pathLeft << " at " << c.speed;
        EXPECT_EQ(Nitro(), c.brakes ? 0.0f : 1.0f) << c.pathLeft << " at " << c.speed;
    }
}

TEST_F(ComputerDriving, ACarBesideTheLineSteersBackAndMoreSoBehindAnotherCar)
{
    // Two units to the right of the line at speed 20: the line term alone stays in the dead zone; a car ahead
    // (another opponent, or the player) adds its share. The other records have no cars.
    CPLine* node = NodeAt({0, -150, 0});
    const float h = Heading(node);
    const Vector3 right{-std::sin(h), std::cos(h), 0};
    const Vector3 start = node->centre + right * 2.0f;
    m_other.racer.GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{1, 1, 1});
    m_other.racer.SetPosition(start + Vector3{std::cos(h), std::sin(h), 0} * 10.0f);
    m_other.racer.UpdateTransform();
    const float lineTerm = kStep * 2 * 20 * 0.02f;
    const float ahead = lineTerm + kStep * 2 * 20 * 0.2625f;
    const struct {
        const char* where;
        float steering;
    } cases[] = {{"none", 0}, {"opponent", ahead * ahead / 0.7f}, {"player", ahead * ahead / 0.7f}};
    for (const auto& c : cases) {
        const std::string where = c.where;
        m_task.SetVehicleInput(3, where == "opponent" ? &m_other.racer : nullptr, {1, 0, 0}, 0, nullptr, 4, 40);
        m_level.focusRacer = where == "player" ? &m_other.racer : nullptr;
        Place(start, h, 20, node);
        m_vehicle->Drive(kStep);
        EXPECT_NEAR(Steering(), c.steering, 1e-3) << c.where;
    }
    m_task.ReleaseTargets();
}

TEST_F(ComputerDriving, ASharpCornerAheadCostsTheNitroInEitherDirection)
{
    // A square with sides of 300: the corner nodes 8 to 11 ahead reach lie 84 to 126 units on.
    UsePath(Square(150));
    for (bool reversed : {false, true}) {
        m_level.reversed = reversed;
        CPLine* middle = NodeAt({0, -150, 0});
        const float h = Heading(middle, reversed);
        const Vector3 along{std::cos(h), std::sin(h), 0};
        const struct {
            float beforeCorner;
            bool nitro;
        } cases[] = {{60, false}, {210, true}};
        for (const auto& c : cases) {
            Place(Vector3{0, -150, 0} + along * (150 - c.beforeCorner), h, 20, m_level.pathSpline->firstNode);
            m_vehicle->Drive(kStep);
            EXPECT_EQ(Nitro(), c.nitro ? 1.0f : 0.0f) << c.beforeCorner << (reversed ? " reversed" : "");
        }
    }
}

} // namespace
