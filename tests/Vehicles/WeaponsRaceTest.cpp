// A race on the fake level with the sample's shots: the player drives through a repair pickup, then holds the
// trigger of a machine gun at an opponent ahead until the load runs out.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"
#include "ScriptStub.h"

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/ScriptCommandSink.h"
#include "Scene/SceneTestSupport.h"
#include "Vehicles/Shot.h"
#include "Vehicles/ShotFile.h"
#include "Vehicles/ShotPool.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace racertest;

namespace {

class WeaponsRaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSceneServices();
        // A fixed seed makes any random choice repeat from run to run, so the exact counts
        // asserted below stay stable.
        RandomSeed(3);
        // The shot file is resolved under the sample folder of the source tree. Clearing the cache
        // drops any path resolved under an earlier root.
        GetPathResolver().SetRoot(std::filesystem::path(VX_SOURCE_DIR) / "sample");
        GetPathResolver().ClearCache();
        // Every shot name the test looks for later, such as "sparks4_remont" and "trasser11", has
        // to come from this file, so an empty load stops the test here.
        ASSERT_GT(LoadShotFile(m_pool), 0);
        m_sounds.named["chik"] = &m_chik;
        SetScriptCommandSink([this](IPRunnable* script, const std::string& command, const std::string& params) {
            if (script == &m_opponentScript)
                m_opponentHeard.push_back(command + " " + params);
            if (script == &m_playerScript)
                m_playerHeard.push_back(command + " " + params);
        });
    }
    void TearDown() override
    {
        // The sink's lambda captures this, so it has to be removed before the fixture is
        // destroyed. Otherwise a later command would reach freed members.
        SetScriptCommandSink({});
        // The bonus list holds a pointer to m_pickup, which is destroyed with the fixture.
        m_data.bonusList.clear();
        // The racer's references to its weapon parts go before the parts do.
        m_player.m_weaponModel = nullptr;
        for (CountedPtr<CPGameObject>& flare : m_player.m_muzzleFlares)
            flare = nullptr;
        // g_frameTime is a global that the test sets to 0.125, so it goes back to 0 here.
        g_frameTime = 0;
        GetPathResolver().ClearCache();
    }

    // The parts are owned by m_parts. Because m_parts is declared last, it is destroyed before the
    // racers that point into it.
    CPGameObject& Part(CPGameObject& parent, const std::string& name, Vector3 at)
    {
        return AddPart(parent, name, at, m_parts);
    }

    ScriptRecorder m_scripts;
    CPGameData m_data;
    FakeRaceLevel m_level;
    RecordingParticles m_particles;
    RecordingSound m_chik;
    RecordingSoundSystem m_sounds;
    CPShotPool m_pool;
    ScriptStub m_playerScript, m_opponentScript;
    std::vector<std::string> m_playerHeard, m_opponentHeard;
    CPGameObject m_pickup{"bonus_remont"};
    RacerObject m_player{"PLAYER"};
    RacerObject m_opponent{"otter"};
    std::vector<std::unique_ptr<CPGameObject>> m_parts; // go before the racers
};

TEST_F(WeaponsRaceTest, RepairThenAMachineGunEmptiedIntoAnOpponent)
{
    m_level.raceStarted = true;
    m_level.player = &m_player;
    m_level.cars = {&m_opponent};
    m_player.m_isPlayer = true;
    m_player.m_sideFlags = RacerObject::kPlayerCar;
    m_player.SetScript(&m_playerScript);
    m_player.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
    m_player.m_damage = 12;
    m_opponent.m_sideFlags = RacerObject::kAzurine;
    m_opponent.SetScript(&m_opponentScript);

    // The repair kit lies on the road ahead; the player drives over it along -Y.
    m_pickup.SetKind(GameObjectKind::Group);
    m_pickup.SetBoundingVolume(BoundingVolume({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
    m_pickup.SetPosition({0, -5, 0});
    m_pickup.UpdateTransform();
    m_data.bonusList.push_back({&m_pickup, 0});
    // The player steps from y = 0 to y = -6 in half units (13 positions) and checks bonuses at
    // each one. This passes over the kit at y = -5, and the test expects it to be consumed exactly
    // once.
    for (float y = 0; y >= -6; y -= 0.5f) {
        m_player.SetPosition({0, y, 0});
        m_player.UpdateTransform();
        m_player.CheckBonuses();
    }
    EXPECT_EQ(m_player.m_damage, 0.0f);
    EXPECT_TRUE(m_data.bonusList.empty());
    const std::vector<CPShot*> effects = m_pool.ActiveShots();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->GetShotName(), "sparks4_remont");
    m_pool.Update();
    m_scripts.Take();

    // The gun, its flares ahead of it, and a load for four shots.
    m_player.SetPosition({0, 0, 0});
    CPGameObject& gun = Part(m_player, "mgun", {0, 0, 1});
    for (const char* flare : {"flare_mgun", "flare_mgun_01", "flare_mgun_02", "flare_mgun_03"})
        Part(gun, flare, {0, -1, 0});
    // The part transforms are refreshed only after the parts are attached, so the gun and flares
    // have world positions before firing starts.
    m_player.UpdateTransform();
    WeaponRecord mgun;
    mgun.name = "mgun";
    mgun.roundsPerShot = 1;
    mgun.shotSpeed = 6; // handed to the pool as the speed: what each hit deals
    mgun.roundsPerLoad = 4;
    mgun.shotsPerSecond = 10;
    m_data.weapons["mgun"] = mgun;
    m_data.activeSetup.weapons[0] = "mgun";
    m_player.m_weaponSlot = 0;
    m_player.SelectWeapon();
    // SelectWeapon resolves slot 0 of the active setup ("mgun") to the child part of that name.
    ASSERT_EQ(m_player.m_weaponModel.Get(), &gun);

    m_opponent.SetPosition({0, -10, 1});
    m_opponent.UpdateTransform();
    g_frameTime = 0.125f;
    m_player.m_fireTrigger = true;
    int bolts = 0;
    for (int frame = 0; frame < 12; ++frame) {
        // A bolt counts only if it is absent from the snapshot taken before the shot. A bolt that
        // stays active across several frames is therefore counted once.
        const std::vector<CPShot*> before = m_pool.ActiveShots();
        m_player.FireWeapon(m_opponent.GetPosition(), &m_opponent);
        for (CPShot* shot : m_pool.ActiveShots())
            if (shot->GetShotName() == "trasser11" && std::find(before.begin(), before.end(), shot) == before.end())
                ++bolts;
        m_pool.Update();
    }
    EXPECT_EQ(bolts, 4);
    EXPECT_EQ(m_particles.Count("gilze"), 4u);
    EXPECT_TRUE(m_player.m_outOfAmmo);
    EXPECT_EQ(m_scripts.Take("gamemenu").size(), 4u) << "one interface update per attempt";
    EXPECT_EQ(m_opponentHeard, std::vector<std::string>(4, "damage 6.00"));
    EXPECT_TRUE(m_playerHeard.empty()) << "a bolt never hits its own car";
    EXPECT_TRUE(m_pool.ActiveShots().empty());
}

} // namespace
