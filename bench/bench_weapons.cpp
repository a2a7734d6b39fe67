// Shot and weapon costs per frame. Targets: a launch that reuses an idle shot <= 1 us (reference: a bare heap
// allocation and free of a shot-sized block, the least a launch without a pool would pay); one racer's pass over
// 100 bonus entries it does not touch <= 20 us (20 cars: under 0.5 ms a frame; reference: copying the 200 boxes
// the pass compares); the weapon turning toward the aim point without firing <= 2 us (reference: one matrix
// product).

#include "FakeRaceLevel.h"

#include "Core/GameData.h"
#include "Core/Timer.h"
#include "Vehicles/LightningShot.h"
#include "Vehicles/RacerObject.h"
#include "Vehicles/ShotPool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kBolt = {"player", "60", "5", "0.05", "razlom.dds", "light_nofog.fx", "103", "sparks",
                                        "none,3d"};

// Each iteration launches a bolt from the idle list and files it back as finished (no race runs, so the pass
// recycles it): the launch plus the pool's pass, which is what every fired bolt costs at least.
void BM_SpawnReusingIdleShot(benchmark::State& state)
{
    CPShotPool pool;
    auto prototype = std::make_unique<CPLightningShot>("trasser11");
    prototype->SetParams(kBolt);
    pool.Register("trasser11", std::move(prototype));
    pool.Spawn("trasser11", {}, {0, 1, 0}, 1, nullptr);
    pool.Update();
    for (auto _ : state) {
        CPShot* shot = pool.Spawn("trasser11", {1, 2, 3}, {0.6f, 0.8f, 0}, 1, nullptr);
        benchmark::DoNotOptimize(shot);
        pool.Update();
    }
}
BENCHMARK(BM_SpawnReusingIdleShot);

void BM_ReferenceAllocateShotSizedBlock(benchmark::State& state)
{
    for (auto _ : state) {
        auto* block = new char[sizeof(CPLightningShot)];
        benchmark::DoNotOptimize(block);
        delete[] block;
    }
}
BENCHMARK(BM_ReferenceAllocateShotSizedBlock);

void BM_CheckBonuses100Untouched(benchmark::State& state)
{
    CPGameData data;
    FakeRaceLevel level(4, 2);
    level.raceStarted = true;
    std::vector<std::unique_ptr<CPGameObject>> objects;
    const char* names[] = {"bonus_remont", "light", "halo", "pickup"};
    for (int i = 0; i < 100; ++i) {
        objects.push_back(std::make_unique<CPGameObject>(names[i % 4]));
        objects.back()->SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 1, 1}));
        objects.back()->SetPosition({50.0f + i, 20, 0});
        objects.back()->UpdateTransform();
        data.bonusList.push_back({objects.back().get(), 0});
    }
    RacerObject racer;
    racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
    racer.UpdateTransform();
    for (auto _ : state)
        racer.CheckBonuses();
    data.bonusList.clear();
}
BENCHMARK(BM_CheckBonuses100Untouched);

void BM_ReferenceCopy200Boxes(benchmark::State& state)
{
    std::vector<BoundingBox> from(200, BoundingBox({0, 0, 0}, {1, 1, 1}));
    std::vector<BoundingBox> to(200);
    for (auto _ : state) {
        for (size_t i = 0; i < from.size(); ++i)
            to[i] = from[i];
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceCopy200Boxes);

// A racer with an "mgun" and its four flares, the trigger released: every frame's aim.
void BM_FireWeaponAimingWithoutFiring(benchmark::State& state)
{
    CPGameData data;
    WeaponRecord mgun;
    mgun.name = "mgun";
    mgun.roundsPerShot = 1;
    mgun.roundsPerLoad = 4;
    mgun.shotsPerSecond = 10;
    data.weapons["mgun"] = mgun;
    data.activeSetup.weapons[0] = "mgun";
    RacerObject racer;
    std::vector<std::unique_ptr<CPGameObject>> parts; // go before the racer
    parts.push_back(std::make_unique<CPGameObject>("mgun"));
    CPGameObject& gun = *parts.back();
    gun.SetPosition({0, 0, 1});
    racer.AddChild(&gun);
    for (const char* name : {"flare_mgun", "flare_mgun_01", "flare_mgun_02", "flare_mgun_03"}) {
        parts.push_back(std::make_unique<CPGameObject>(name));
        parts.back()->SetPosition({0, -1, 0});
        gun.AddChild(parts.back().get());
    }
    racer.UpdateTransform();
    racer.m_weaponSlot = 0;
    racer.SelectWeapon();
    g_frameTime = 1.0f / 60;
    float x = 0;
    for (auto _ : state) {
        x = x > 10 ? -10 : x + 0.1f;
        racer.FireWeapon({x, -20, 0}, nullptr);
    }
    g_frameTime = 0;
    racer.m_weaponModel = nullptr; // the racer's references go before the parts
    for (CountedPtr<CPGameObject>& flare : racer.m_muzzleFlares)
        flare = nullptr;
}
BENCHMARK(BM_FireWeaponAimingWithoutFiring);

void BM_ReferenceMatrixProduct(benchmark::State& state)
{
    Matrix a = MatrixRotationZ(0.3f), b = MatrixRotationX(0.2f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Matrix c = MatrixMultiply(a, b);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ReferenceMatrixProduct);

} // namespace
