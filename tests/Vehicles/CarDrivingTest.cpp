// Driving a racer built in code through its race step and the physics task at 1/60 s frames: the ride height its springs hold, how
// far and fast the throttle takes it, which way it turns, what the handbrake does to sideways motion, and a
// climb up a 10 degree ramp. Times are physics time (150 steps a second).
#include "CarWorldTest.h"

#include "Vehicles/RacerObject.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vehicletest;

namespace {

class CarDrivingTest : public CarWorldTest {
protected:
    struct Pose {
        Vector3 position;
        Vector3 nose;   ///< the car's -Y in the world
        Vector3 velocity;
    };
    Pose Read() const
    {
        float m[4][4];
        KitGetTransform(m_car->Body(), m);
        const KitVec3 v = KitGetVelocity(m_car->Body());
        return {{m[3][0], m[3][1], m[3][2]}, {-m[1][0], -m[1][1], -m[1][2]}, {v.x, v.y, v.z}};
    }
    std::unique_ptr<CarFixture> Racer(Vector3 position = {0, 0, 1.5f})
    {
        CarOptions options;
        options.position = position;
        options.racerObject = true;
        return MakeCar(*m_physics, options);
    }
    RacerObject& Driver() const { return static_cast<RacerObject&>(*m_car->racer); }
    void Drive(float throttle, float steering) { Driver().SetControls(throttle, steering); }
    // The racer steps at 1/60 s, as the level steps the player's car.
    void BeforePhysics(float frameTime) override
    {
        if (m_car)
            Driver().RaceStep(frameTime);
    }
    /// A sensor's depth from its wheel's suspension offset (radius 0.5, sensor length 1.5, limit 0).
    float Depth(int wheel) const { return m_car->Car()->GetSuspensionOffset(wheel) + 1.0f; }

    std::unique_ptr<CarFixture> m_car;
};

TEST_F(CarDrivingTest, TheSpringsHoldTheCarAtItsRideHeight)
{
    StartWorld(LevelBuilder().Plane());
    m_car = Racer();
    RunPhysicsTime(6);
    const Pose pose = Read();
    for (int front : {0, 1})
        EXPECT_NEAR(Depth(front), 0.2625f, 0.005f) << front;
    for (int rear : {2, 3})
        EXPECT_NEAR(Depth(rear), 0.245f, 0.005f) << rear;
    EXPECT_NEAR(pose.position.z, 1.246f, 0.01f);
    EXPECT_NEAR(pose.nose.y, -1.0f, 1e-3f);
    EXPECT_TRUE(m_car->Car()->IsTouching(0) && m_car->Car()->IsTouching(3));
}

TEST_F(CarDrivingTest, FullThrottleDrivesStraightAlongTheNose)
{
    StartWorld(LevelBuilder().Plane());
    m_car = Racer({0, 40, 1.25f});
    RunPhysicsTime(1);
    const float startY = Read().position.y;
    Drive(1, 0);
    RunPhysicsTime(2);
    const Pose pose = Read();
    EXPECT_LT(std::fabs(pose.position.x), 0.2f);
    EXPECT_LT(pose.position.y - startY, -10.0f);
    const float speed = std::sqrt(Vec3LengthSq(pose.velocity));
    EXPECT_GE(speed, 8.0f);
    EXPECT_LE(speed, 8.9f);
    EXPECT_NEAR(m_car->Car()->GetSpeed(), speed, 0.2f);
}

TEST_F(CarDrivingTest, PositiveSteeringTurnsToTheDriversLeft)
{
    StartWorld(LevelBuilder().Plane());
    m_car = Racer({0, 60, 1.25f});
    RunPhysicsTime(1);
    Drive(1, 0);
    RunPhysicsTime(2);
    const Pose before = Read();
    Drive(1, 0.5f);
    RunPhysicsTime(1);
    const Pose after = Read();
    const float turned = std::acos(std::clamp(Vec3Dot(before.nose, after.nose), -1.0f, 1.0f));
    EXPECT_GT(turned, 0.3f);
    // From -Y toward -X: counter-clockwise as the left-handed view renders it from above.
    EXPECT_LT(Vec3Cross(before.nose, after.nose).z, 0);
    EXPECT_LT(after.position.x - before.position.x, -1.0f);
}

TEST_F(CarDrivingTest, TheHandbrakeLetsTheCarSlideSideways)
{
    float sideways[2] = {};
    for (int held = 0; held < 2; ++held) {
        m_physics->Cleanup();
        StartWorld(LevelBuilder().Plane());
        m_car = Racer();
        RunPhysicsTime(2);
        if (held) {
            m_car->Car()->SetBrake(true);
            RunPhysicsTime(0.5f);
            ASSERT_FLOAT_EQ(m_car->Car()->GetSlide(), 0.9f);
        }
        KitSetVelocity(m_car->Body(), {3, 0, 0});
        RunPhysicsTime(0.1f);
        sideways[held] = std::fabs(Read().velocity.x);
    }
    EXPECT_LT(sideways[0], 0.5f);
    EXPECT_GT(sideways[1], 1.5f);
}

TEST_F(CarDrivingTest, FullThrottleClimbsTheRampOntoThePlateau)
{
    StartWorld(LevelBuilder().Plane().Ramp());
    m_car = Racer({0, 20, 1.25f});
    RunPhysicsTime(0.5f);
    Drive(1, 0);
    const float plateau = RampHeight(-30);
    bool onPlateau = false;
    for (int frame = 0; frame < 7 * 40 && !onPlateau; ++frame) {
        Frame(1.0f / 60);
        const Pose pose = Read();
        onPlateau = pose.position.y < -20 && pose.position.z > plateau + 1;
    }
    EXPECT_TRUE(onPlateau) << "at " << Read().position.y << ", " << Read().position.z;
}

} // namespace
