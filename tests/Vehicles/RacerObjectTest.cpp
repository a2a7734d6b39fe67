// RacerObject: construction, the controls, named parts, the boost and sound volume, drawing with the shadow and
// the player's recovery flash.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"

#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderHooks.h"
#include "Scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace racertest;

namespace {

/// Reads the child-name map that GetNamedPart works on.
class NameMapReader : public RacerObject {
public:
    // The derived class only exposes RacerObject's protected ChildNameMap, so a test can count its
    // entries.
    static size_t Size(CPGameObject& object) { return ChildNameMap(object).size(); }
};

/// A racer whose screen fades are recorded instead of reaching a renderer.
class FlashRecorder : public RacerObject {
public:
    std::vector<float> fades;

protected:
    // Records each fade instead of passing it to a renderer, so the flash test can read every
    // step.
    void SetScreenFade(float fade) override { fades.push_back(fade); }
};

class RacerObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_car = std::make_unique<CPCar>(&m_racer);
        m_racer.SetCar(m_car.get());
        AddParts(m_racer, {"lflarerear", "rflarerear", "body"}, m_parts);
    }

    // Assumes the named part exists, since it dereferences FindChild's result unchecked.
    CPGameObject& Part(const char* name) { return *m_racer.FindChild(name); }

    std::unique_ptr<CPCar> m_car; // outlives the racer, which only releases it
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_parts; // go before the racer
};

TEST_F(RacerObjectTest, ANewRacerIsThePlayerNamedWithItsDefaults)
{
    RacerObject racer;
    // The default name is "PLAYER", but m_isPlayer still starts false.
    EXPECT_EQ(racer.GetName(), "PLAYER");
    EXPECT_EQ(racer.TypeName(), "CPGameObject - PLAYER");
    EXPECT_EQ(racer.m_health, 100000.0f);
    EXPECT_EQ(racer.m_weaponSlot, 0);
    // Every ammunition charge starts full at 1.
    for (float charge : racer.m_ammunition)
        EXPECT_EQ(charge, 1.0f);
    EXPECT_FALSE(racer.m_isPlayer);
    EXPECT_EQ(racer.GetVelocity(), (Vector4{})) << "no car: standing still";
    EXPECT_EQ(RacerObject("otter3").GetName(), "otter3");
}

TEST_F(RacerObjectTest, ControlsAreRefusedWhileLockedAndTheThrottleIsHeldAtZeroWhileCut)
{
    m_racer.SetControls(0.7f, -0.2f);
    EXPECT_EQ(m_racer.m_throttle, 0.7f);
    EXPECT_EQ(m_racer.m_steering, -0.2f);

    // While locked, both controls are refused and the stored values stay.
    m_racer.m_locked = true;
    m_racer.SetControls(1.0f, 0.4f);
    EXPECT_EQ(m_racer.m_throttle, 0.7f);
    EXPECT_EQ(m_racer.m_steering, -0.2f);

    m_racer.m_locked = false;
    // A throttle cut zeroes the stored throttle. Afterwards steering is still taken, but the
    // throttle is held at 0.
    m_racer.StopThrottle(5, 6);
    EXPECT_TRUE(m_racer.m_throttleCut);
    EXPECT_EQ(m_racer.m_throttle, 0.0f);
    m_racer.SetControls(0.9f, 0.3f);
    EXPECT_EQ(m_racer.m_steering, 0.3f);
    EXPECT_EQ(m_racer.m_throttle, 0.0f);

    m_racer.m_throttleCut = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A non-finite value in either argument makes the whole call a no-op: the finite steering of
    // 0.1 is not taken either.
    m_racer.SetControls(nan, 0.1f);
    m_racer.SetControls(0.5f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(m_racer.m_throttle, 0.0f) << "non-finite controls are ignored";
    EXPECT_EQ(m_racer.m_steering, 0.3f);
}

TEST_F(RacerObjectTest, StopThrottleWhileLockedKeepsTheStoredThrottle)
{
    m_racer.SetControls(0.6f, 0);
    m_racer.m_locked = true;
    // While locked, the cut flag is still set, but the stored throttle of 0.6 is kept.
    m_racer.StopThrottle(0, 0);
    EXPECT_TRUE(m_racer.m_throttleCut);
    EXPECT_EQ(m_racer.m_throttle, 0.6f);
}

TEST_F(RacerObjectTest, LockingHandsTheCarZeroThrottleAndTheSteeringAtOnce)
{
    m_racer.SetControls(1.0f, 0.3f);
    m_car->SetThrottle(1.0f, 0.1f);
    ASSERT_NE(m_car->GetThrottleDrive(), 0.0f);

    // Locking immediately gives the car a zero throttle drive and the stored steering of 0.3.
    m_racer.SetLocked(true);
    EXPECT_TRUE(m_racer.m_locked);
    EXPECT_TRUE(m_car->IsLocked());
    EXPECT_EQ(m_car->GetThrottleDrive(), 0.0f);
    EXPECT_EQ(m_car->GetSteeringInput(), 0.3f);

    m_racer.SetLocked(false);
    EXPECT_FALSE(m_racer.m_locked);
    EXPECT_FALSE(m_car->IsLocked());
    // Unlocking leaves the stored throttle at 1. It reaches the car only on the next race step.
    EXPECT_EQ(m_racer.m_throttle, 1.0f) << "the stored input waits for the next race step";
}

TEST_F(RacerObjectTest, TheBrakeUnderTheForcedBrakeOnlyShowsTheRearFlares)
{
    Part("lflarerear").SetVisible(false);
    Part("rflarerear").SetVisible(false);
    // Under the forced brake, the brake call only shows or hides both rear flares and does not
    // touch the handbrake. The body is left as it was.
    m_racer.m_forcedBrake = true;
    m_racer.SetBrake(true);
    EXPECT_FALSE(m_car->GetHandbrake());
    EXPECT_TRUE(Part("lflarerear").IsVisible());
    EXPECT_TRUE(Part("rflarerear").IsVisible());
    EXPECT_TRUE(Part("body").IsVisible());
    m_racer.SetBrake(false);
    EXPECT_FALSE(Part("lflarerear").IsVisible());
    EXPECT_FALSE(Part("rflarerear").IsVisible());

    m_racer.m_forcedBrake = false;
    // Without the forced brake the handbrake is applied and the flares are not shown by this call.
    m_racer.SetBrake(true);
    EXPECT_TRUE(m_car->GetHandbrake());
    EXPECT_FALSE(Part("lflarerear").IsVisible()) << "the car's own brake lights are its affair";

    // While locked, releasing the brake is ignored.
    m_racer.m_locked = true;
    m_racer.SetBrake(false);
    EXPECT_TRUE(m_car->GetHandbrake()) << "nothing while locked";
}

TEST_F(RacerObjectTest, BoostIsZeroWhileLockedOrWithAnEmptyCapacityWhichSilencesTheBoostSound)
{
    CountedPtr<RecordingSound> engine(new RecordingSound), skid(new RecordingSound), boost(new RecordingSound);
    // Three recorders stand in for the engine, skid and boost sounds. The stops counter tracks how
    // often the boost sound is stopped.
    m_car->SetSounds(engine.Get(), skid.Get(), boost.Get());
    m_car->SetHasSounds(true);

    m_racer.SetBoost(1);
    EXPECT_EQ(m_car->GetBoostAmount(), 1.0f);
    EXPECT_EQ(boost->stops, 0);

    // With zero capacity the boost becomes 0 and the boost sound is stopped.
    m_car->SetBoostCapacity(0);
    m_racer.SetBoost(1);
    EXPECT_EQ(m_car->GetBoostAmount(), 0.0f);
    EXPECT_EQ(boost->stops, 1);

    m_car->SetBoostCapacity(50);
    // Locked with capacity restored, the boost is still 0 and the sound is stopped a second time.
    m_racer.m_locked = true;
    m_racer.SetBoost(0.5f);
    EXPECT_EQ(m_car->GetBoostAmount(), 0.0f);
    EXPECT_EQ(boost->stops, 2);

    m_racer.m_locked = false;
    m_racer.SetBoost(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_car->GetBoostAmount(), 0.0f) << "ignored";

    // The volume goes to all three sounds and is clamped to 0–1: 3 gives 1, −1 gives 0 and NaN
    // gives 0.
    m_racer.SetCarSoundVolume(0.25f);
    for (RecordingSound* sound : {engine.Get(), skid.Get(), boost.Get()})
        EXPECT_EQ(sound->volume, 0.25f);
    m_racer.SetCarSoundVolume(3.0f);
    EXPECT_EQ(engine->volume, 1.0f);
    m_racer.SetCarSoundVolume(-1.0f);
    EXPECT_EQ(skid->volume, 0.0f);
    m_racer.SetCarSoundVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(boost->volume, 0.0f);

    // A car without sounds is not touched, so the engine keeps its 0 instead of 0.5.
    m_car->SetHasSounds(false);
    m_racer.SetCarSoundVolume(0.5f);
    EXPECT_EQ(engine->volume, 0.0f) << "a car without sounds is left alone";
    // Cleared before the local recorders go out of scope, so the car holds none of them
    // afterwards.
    m_car->SetSounds({}, {}, {});
}

TEST_F(RacerObjectTest, BonusTimeIsStoredWhenFinite)
{
    m_racer.SetBonusTime(4.0f);
    EXPECT_EQ(m_racer.m_timeBonus, 4.0f);
    // An infinite time is ignored, and the 4 s stays.
    m_racer.SetBonusTime(std::numeric_limits<float>::infinity());
    EXPECT_EQ(m_racer.m_timeBonus, 4.0f);
}

TEST(RacerAmmunition, TheAmmunitionLeftIsTheCurrentSlotsAndNoneWithoutAWeapon)
{
    struct Case {
        int32_t slot;
        float left;
    };
    RacerObject racer;
    racer.m_ammunition[0] = 0.25f;
    racer.m_ammunition[1] = 0.5f;
    racer.m_ammunition[2] = 1.0f;
    // Slots 0 to 2 give their own charge. Negative slots and slot 3 give 0.
    for (const Case& c : {Case{0, 0.25f}, Case{1, 0.5f}, Case{2, 1.0f}, Case{-1, 0}, Case{3, 0}, Case{-7, 0}}) {
        racer.m_weaponSlot = c.slot;
        EXPECT_EQ(racer.GetAmmoLeft(), c.left) << c.slot;
    }
}

TEST_F(RacerObjectTest, ANamedPartIsAnOwnChildAndAMissLeavesAnEmptyEntry)
{
    auto deep = std::make_unique<CPGameObject>("deep");
    Part("body").AddChild(deep.get());

    EXPECT_EQ(m_racer.GetNamedPart("body").Get(), &Part("body"));
    // A hit on an own child leaves the count of map entries as it was.
    const size_t before = NameMapReader::Size(m_racer);
    // The search does not descend into grandchildren. A miss adds one empty entry, and a second
    // miss of the same name reuses it.
    EXPECT_FALSE(m_racer.GetNamedPart("deep")) << "not searched deeper";
    EXPECT_EQ(NameMapReader::Size(m_racer), before + 1);
    EXPECT_FALSE(m_racer.GetNamedPart("deep"));
    EXPECT_EQ(NameMapReader::Size(m_racer), before + 1) << "the same empty entry";

    // The static form searches the children of the object it is given, so it finds deep under
    // body.
    EXPECT_EQ(RacerObject::GetNamedPart(Part("body"), "deep").Get(), deep.get());
    deep.reset();
}

/// The racer and its shadow drawn from a camera at a chosen distance; what reaches the block and the ground quad
/// is seen through the renderer's hooks (light parts are handed to the light hook when the block takes them).
class RacerDrawing : public RacerObjectTest {
protected:
    void SetUp() override
    {
        RacerObjectTest::SetUp();
        m_savedHooks = GetRenderHooks();
        RenderHooks& hooks = GetRenderHooks();
        // Each part the block hands to the light hook is appended in draw order. No light is
        // returned.
        hooks.lightData = [this](IPObject& part) -> const D3DLIGHT9* {
            drawn.push_back(&part);
            return nullptr;
        };
        // Counts each ground-quad build for the shadow and offers no terrain candidates.
        hooks.terrainCandidates = [this](CPPhysicData&) {
            ++groundQuads;
            return std::span<const int32_t>();
        };
        hooks.terrain = [] { return TerrainView{}; };
        hooks.setGeometry = [](IPObject&, std::span<const MeshVertex>, std::span<const uint16_t>) {};

        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        m_racer.UpdateTransform();
        m_physicData = std::make_unique<CPPhysicData>(&m_racer); // the ground quad reads its terrain candidates
        m_racer.SetPhysicData(m_physicData.get());
        // The racer's light-kind child carries m_racerPart. The shadow is set up the same way but
        // is held in m_shadowObject rather than as a child.
        m_light.SetKind(GameObjectKind::Light);
        m_light.SetRenderPart(&m_racerPart);
        m_racer.AddChild(&m_light);
        m_shadow.SetKind(GameObjectKind::Light);
        m_shadow.SetRenderPart(&m_shadowPart);
        m_racer.m_shadowObject = &m_shadow;
    }
    void TearDown() override
    {
        // Unhooks the shadow and the physic data before the fixture members they point to are
        // destroyed, then puts the renderer's hooks back.
        m_racer.m_shadowObject = nullptr;
        m_racer.SetPhysicData(nullptr);
        GetRenderHooks() = m_savedHooks;
        RacerObjectTest::TearDown();
    }
    /// The main camera `distance` from the racer along -Y, looking at it.
    void Look(float distance)
    {
        CPPerspectiveCamera& view = *m_camera.GetMainCamera();
        view.m_eye = {0, -distance, 0};
        view.m_target = {0, 0, 0};
        view.m_far = 1000;
        // Marks both matrices dirty so UpdateMatrices recomputes them from the new eye.
        view.m_viewDirty = view.m_projectionDirty = true;
        view.UpdateMatrices();
    }

    struct FakePart : IPObject {
        int32_t ObjectSize() const override { return sizeof(*this); }
        std::string TypeName() const override { return "FakePart"; }
    };
    RenderHooks m_savedHooks;
    std::unique_ptr<CPPhysicData> m_physicData;
    CPRender m_render;
    CPRenderBlock m_block;
    CPCamera m_camera;
    FakePart m_racerPart, m_shadowPart;
    CPGameObject m_light{"light"};
    CPGameObject m_shadow{"shadow"};
    std::vector<IPObject*> drawn;
    int groundQuads = 0;
};

TEST_F(RacerDrawing, TheShadowGoesWithTheRacerOnlyNearerThanAHundredUnits)
{
    struct Case {
        float distance;
        bool shadow;
    };
    // The shadow is drawn only when strictly nearer than 100: 99.9 adds the shadow part last and
    // one ground quad, while 100 draws the racer alone.
    for (const Case c : {Case{99.9f, true}, Case{100.0f, false}}) {
        drawn.clear();
        groundQuads = 0;
        Look(c.distance);
        m_racer.CollectVisible(m_block, m_camera);
        ASSERT_FALSE(drawn.empty()) << c.distance;
        EXPECT_EQ(drawn.front(), &m_racerPart) << c.distance;
        EXPECT_EQ(drawn.size(), c.shadow ? 2u : 1u) << c.distance;
        EXPECT_EQ(drawn.back(), c.shadow ? &m_shadowPart : &m_racerPart) << c.distance;
        EXPECT_EQ(groundQuads, c.shadow ? 1 : 0) << c.distance;
    }
}

TEST_F(RacerDrawing, ARacerBehindTheCameraIsNotDrawn)
{
    Look(50);
    // The camera stands at −50 looking toward +Y, so a racer at −80 is 30 behind it.
    m_racer.SetPosition({0, -80, 0});
    m_racer.UpdateTransform();
    m_racer.CollectVisible(m_block, m_camera);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(groundQuads, 0);
}

TEST(RacerFlash, TheRecoveryFlashFadesOutThenInOneStepPerFrame)
{
    const float savedFrameTime = g_frameTime;
    // One frame of 0.125 s.
    g_frameTime = 0.125f;
    FlashRecorder racer;
    CPRenderBlock block;
    CPCamera camera;
    racer.m_isPlayer = true;
    racer.m_flashFadeOut = true; // as a recovery starts it

    // The first frame's fade goes to −0.25 and is followed by 0, which starts the fade in. Later
    // frames climb in steps of 0.3125. The step past 1 (1.25) is followed by 1.0, which ends the
    // flash, and the last frame sends nothing.
    const std::vector<std::vector<float>> expected = {{-0.25f, 0}, {0.3125f}, {0.625f}, {0.9375f}, {1.25f, 1.0f}, {}};
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        racer.fades.clear();
        racer.CollectVisible(block, camera);
        ASSERT_EQ(racer.fades.size(), expected[frame].size()) << "frame " << frame;
        for (size_t i = 0; i < expected[frame].size(); ++i)
            EXPECT_NEAR(racer.fades[i], expected[frame][i], 1e-6f) << "frame " << frame;
    }
    EXPECT_FALSE(racer.m_flashFadeIn);
    EXPECT_FALSE(racer.m_flashFadeOut);

    racer.m_isPlayer = false;
    racer.m_flashFadeOut = true;
    racer.CollectVisible(block, camera);
    EXPECT_TRUE(racer.fades.empty()) << "only the player's screen flashes";
    // Reached only if no ASSERT above has ended the test.
    g_frameTime = savedFrameTime;
}

} // namespace

namespace {

class RacerShadow : public scenetest::SceneTest {};

TEST_F(RacerShadow, TheShadowIsLoadedShownAndAdmittedToTheStaticBlocks)
{
    // A quad mesh named blob with one child quad, written out with the description the shadow is
    // loaded from.
    scenewriters::P3dObject blob = scenetest::QuadObject("blob");
    blob.children.push_back(scenetest::QuadObject("rim"));
    WriteMesh("shadow.p3d", scenetest::P3d({blob}));
    WriteDescription("shadow.rdf", scenewriters::RdfWriter("shadow.p3d"));
    RacerObject racer;
    // Set beforehand to show that creating the shadow clears the wrecked flag.
    racer.m_wrecked = true;
    ASSERT_TRUE(racer.CreateShadow());
    ASSERT_TRUE(racer.m_shadowObject);
    CPGameObject& shadow = *racer.m_shadowObject;
    EXPECT_FALSE(racer.m_wrecked);
    EXPECT_EQ(shadow.GetName(), "blob");
    EXPECT_TRUE(shadow.IsVisible());
    EXPECT_FALSE(shadow.GetPhysicData());
    EXPECT_TRUE(shadow.IsActive());
    // The shadow and its child are both made static, with no physic data.
    EXPECT_TRUE(shadow.IsStatic());
    ASSERT_EQ(shadow.GetChildren().size(), 1u);
    EXPECT_TRUE(shadow.GetChildren()[0]->IsStatic());
    EXPECT_TRUE(racer.GetChildren().empty()) << "the shadow is drawn beside the racer, not as its child";
    racer.m_shadowObject = nullptr;
}

TEST_F(RacerShadow, WithoutAShadowDescriptionThereIsNoShadow)
{
    RacerObject racer;
    // With no shadow files written, creation fails and no shadow is set.
    EXPECT_FALSE(racer.CreateShadow());
    EXPECT_FALSE(racer.m_shadowObject);
}

} // namespace
