/*
 * Tests CPLevel's spatial queries on a level built by hand instead of loaded. They cover ray tests
 * against the player, the branch tree, the object lists and the race cars, and sphere collection
 * from the tree, the lists and the grid. They also cover grid insertion, the backwards-heading
 * check and the gathering of collision volumes. The fixture owns every object in vectors and gives
 * the level a 300 by 300 grid over a 3000-unit square; each test adds its own player, tree and
 * lists. Config::quadlevels turns off the tree's part of the queries, and several tests run with
 * it set both ways.
 */
#include "Level/Level.h"

#include "Core/ConfigRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The queries write the hit, end point and distance back into the RayQuery, so each query needs a
// fresh one.
RayQuery Ray(Vector3 origin, Vector3 direction, float length)
{
    RayQuery query;
    query.origin = origin;
    query.direction = direction;
    query.distance = length;
    return query;
}

using Objects = std::vector<CPGameObject*>;

// Raw pointers in list order, so results compare with EXPECT_EQ and print when a check fails.
Objects Held(const std::vector<CountedPtr<CPGameObject>>& list)
{
    Objects out;
    for (const auto& object : list)
        out.push_back(object.Get());
    return out;
}

/// A level that never loaded, its lists filled by the test: the queries read only what they are given. The
/// objects are unit boxes (their collision boxes too) that outlive the level.
class LevelQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both are globals the queries read; they are saved and zeroed so that each test starts
        // from the same state and leaves none behind.
        m_savedQuad = Config::quadlevels;
        m_savedStatic = Config::staticGeometry;
        Config::quadlevels = 0;
        Config::staticGeometry = 0;
        level = std::make_unique<CPLevel>();
        // 3000 units in 300 cells each way makes cells 10 units wide. The area runs from -1500 to
        // 1500 on x and y, as the AddToGrid test below shows.
        level->levelWidth = level->levelHeight = 3000;
        level->gridColumns = level->gridRows = 300;
        level->gridCells.assign(300 * 300, {});
        level->gridCounts.assign(300 * 300, 0);
    }
    void TearDown() override
    {
        level.reset();
        Config::quadlevels = m_savedQuad;
        Config::staticGeometry = m_savedStatic;
    }

    template <class T = CPGameObject>
    T* Box(Vector3 position, std::vector<std::unique_ptr<T>>& owner, bool isStatic = true)
    {
        // A CPGameObject takes a name, here "box" followed by the owner's size; a RacerObject is
        // default-constructed.
        if constexpr (std::is_same_v<T, CPGameObject>)
            owner.push_back(std::make_unique<T>("box" + std::to_string(owner.size())));
        else
            owner.push_back(std::make_unique<T>());
        T* object = owner.back().get();
        object->SetShadow(false);
        object->SetStatic(isStatic);
        // Half-extents of 1: each box spans 2 units around its position, and UpdateTransform moves
        // its bounds there.
        object->SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 1, 1}));
        object->GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{1, 1, 1});
        object->SetPosition(position);
        object->UpdateTransform();
        return object;
    }
    CPGameObject* Object(Vector3 position, bool isStatic = true) { return Box(position, m_objects, isStatic); }
    RacerObject* Racer(Vector3 position) { return Box(position, m_racers); }
    RacerObject* Player(Vector3 position)
    {
        RacerObject* player = Racer(position);
        // The player is both the player racer and the followed racer.
        level->playerRacer = player;
        level->focusRacer = player;
        return player;
    }
    void Tree(const Objects& objects)
    {
        // A new tree replaces any earlier one and is built from exactly the objects added just
        // before.
        level->branchTree = std::make_unique<CPLevelBranch>();
        level->branchTree->AddObjects({objects.begin(), objects.end()});
        level->branchTree->Build(0);
    }
    Objects Near(Vector3 centre, float radius)
    {
        GameObjectSet found;
        // Collects into a set, then flattens it in the set's own order, which the tests check.
        level->CollectObjectsNear(centre, radius, found);
        return Held(found.Objects());
    }

    // Declared first, so the objects go after the level's references to them.
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    std::vector<std::unique_ptr<RacerObject>> m_racers;
    std::unique_ptr<CPLevel> level;

private:
    int32_t m_savedQuad = 0;
    int32_t m_savedStatic = 0;
};

TEST_F(LevelQueries, SegmentsNearThePlayer)
{
    Player({0, 0, 1});
    struct Case {
        Vector3 origin, direction;
        float length;
        bool near;
    } cases[] = {
        {{-20, 9, 1}, {1, 0, 0}, 40, true},     // passes 9 beside
        {{-20, 11, 1}, {1, 0, 0}, 40, false},   // 11 beside
        {{-40, 0, 1}, {1, 0, 0}, 32, true},     // stops 8 short
        {{-40, 0, 1}, {1, 0, 0}, 28, false},    // stops 12 short
        {{500, 0, 1}, {1, 0, 0}, 1000, false},  // starts 500 away, pointing away
        {{500, 0, 1}, {-1, 0, 0}, 1000, true},  // the same, pointing back through the player
        {{-30, -12, 1}, {0.70710678f, 0.70710678f, 0}, 100, true},  // 12.7 beside: diagonals allow 14.1
        {{-30, -8, 1}, {0.70710678f, 0.70710678f, 0}, 100, false},  // 15.6 beside
    };
    // A segment is near when it comes within 10 of the player's position along each axis. The
    // diagonals' closest points are (-9, 9) and (-11, 11): the first is within 10 on both axes,
    // the second is not.
    for (const Case& c : cases)
        EXPECT_EQ(level->SegmentPassesNearPlayer(Ray(c.origin, c.direction, c.length)), c.near)
            << c.origin.x << "," << c.origin.y << " length " << c.length;
}

TEST_F(LevelQueries, FarSegmentsTestOnlyTheTreeWhichTheQuadSettingSkips)
{
    Player({0, 0, 1});
    CPGameObject* inTree = Object({600, 0, 1});
    CPGameObject* listed = Object({700, 0, 1});
    Tree({inTree});
    level->levelObjects = {inTree, listed};
    level->checkObjects = {listed};

    for (bool interfaceRay : {false, true}) {
        Config::quadlevels = 1;
        // This ray runs from 500 to 1500, far from the player. With quadlevels set the tree is
        // skipped, and nothing else is tested this far out.
        RayQuery skipped = Ray({500, 0, 1}, {1, 0, 0}, 1000);
        EXPECT_FALSE(interfaceRay ? level->CrossInterfaceRay(skipped) : level->CrossPlayerRay(skipped));
        EXPECT_FLOAT_EQ(skipped.endPoint.x, 1500) << "the segment's end, untouched";

        Config::quadlevels = 0;
        RayQuery tested = Ray({500, 0, 1}, {1, 0, 0}, 1000);
        EXPECT_TRUE(interfaceRay ? level->CrossInterfaceRay(tested) : level->CrossPlayerRay(tested));
        EXPECT_EQ(tested.hitObject.Get(), inTree);
        // The tree's box spans 599 to 601, so the hit is 99 along the ray.
        EXPECT_FLOAT_EQ(tested.distance, 99);
        EXPECT_FLOAT_EQ(tested.endPoint.x, 599) << "the end moves to the hit";

        // Beyond the tree's object only the lists hold one, and the lists are not tested this far away.
        RayQuery past = Ray({650, 0, 1}, {1, 0, 0}, 1000);
        EXPECT_FALSE(interfaceRay ? level->CrossInterfaceRay(past) : level->CrossPlayerRay(past));
    }
}

TEST_F(LevelQueries, NearSegmentsTestTheListsAndOnlyTheInterfaceRayThePlayer)
{
    RacerObject* player = Player({0, 0, 1});
    CPGameObject* object = Object({8, 0, 1});
    CPGameObject* check = Object({-8, 0, 1});
    level->levelObjects = {object};
    level->checkObjects = {check};

    RayQuery playerRay = Ray({-20, 0, 1}, {1, 0, 0}, 40);
    // From -20 through the player: the check object's near face at -9 is the first hit, and the
    // player's own box at -1 to 1 is passed over.
    EXPECT_TRUE(level->CrossPlayerRay(playerRay));
    EXPECT_EQ(playerRay.hitObject.Get(), check) << "the player's car is not in the way";
    EXPECT_FLOAT_EQ(playerRay.endPoint.x, -9);

    RayQuery fromTheRight = Ray({20, 0, 1}, {-1, 0, 0}, 40);
    EXPECT_TRUE(level->CrossPlayerRay(fromTheRight));
    EXPECT_EQ(fromTheRight.hitObject.Get(), object);

    // This ray starts and ends between the two listed boxes, inside the player's box. Only the
    // interface ray counts the player, hitting its face at -1.
    RayQuery between = Ray({-5, 0, 1}, {1, 0, 0}, 10);
    EXPECT_FALSE(level->CrossPlayerRay(between));
    EXPECT_FLOAT_EQ(between.endPoint.x, 5);
    between = Ray({-5, 0, 1}, {1, 0, 0}, 10);
    EXPECT_TRUE(level->CrossInterfaceRay(between));
    EXPECT_EQ(between.hitObject.Get(), player);
    EXPECT_FLOAT_EQ(between.endPoint.x, -1);

    RayQuery shooter = Ray({-5, 0, 1}, {1, 0, 0}, 20);
    // With the player ignored, the interface ray goes on to the object's face at 7, within its
    // reach of 15.
    shooter.ignoreObject = player;
    EXPECT_TRUE(level->CrossInterfaceRay(shooter));
    EXPECT_EQ(shooter.hitObject.Get(), object);
}

TEST_F(LevelQueries, HitsCarsStopsAtTheFirstCarAndTriesTheFollowedRacerOnlyWithoutOne)
{
    RacerObject* followed = Player({5, 0, 1});
    RacerObject* far = Racer({20, 0, 1});
    RacerObject* near = Racer({10, 0, 1});
    // far is listed before near; the followed racer is in neither list.
    level->raceCars = {far, near};

    RayQuery along = Ray({0, 0, 1}, {1, 0, 0}, 100);
    // far comes first in the list and is hit at its face at 19, so the query stops there even
    // though near, at 9 to 11, is closer.
    EXPECT_TRUE(level->HitsCars(along));
    EXPECT_EQ(along.hitObject.Get(), far) << "the nearer car and the followed racer are not tried";
    EXPECT_FLOAT_EQ(along.distance, 19);

    // This ray ends at 8, short of both listed cars, so only then is the followed racer at 4 to 6
    // tried.
    RayQuery shortOfTheCars = Ray({0, 0, 1}, {1, 0, 0}, 8);
    EXPECT_TRUE(level->HitsCars(shortOfTheCars));
    EXPECT_EQ(shortOfTheCars.hitObject.Get(), followed);

    RayQuery beside = Ray({0, 5, 1}, {1, 0, 0}, 100);
    EXPECT_FALSE(level->HitsCars(beside));
    EXPECT_FALSE(beside.hitObject);

    level->focusRacer = nullptr;
    // With no followed racer and no listed car reached, nothing is hit.
    RayQuery alone = Ray({0, 0, 1}, {1, 0, 0}, 8);
    EXPECT_FALSE(level->HitsCars(alone));
}

TEST_F(LevelQueries, NearObjectsComeFromTheGridOnlyAroundThePlayer)
{
    RacerObject* player = Player({0, 0, 1});
    CPGameObject* inTree = Object({104, 0, 1});
    CPGameObject* listed = Object({100, 3, 1});
    CPGameObject* gridded = Object({100, 0, 1});
    CPGameObject* check = Object({96, 0, 1});
    CPGameObject* farCheck = Object({200, 0, 1});
    Tree({inTree});
    level->levelObjects = {inTree, listed};
    level->checkObjects = {check, farCheck};
    // gridded can be reached only through the grid, and listed only through levelObjects.
    ASSERT_TRUE(level->AddToGrid(gridded));

    EXPECT_EQ(Near({100, 0, 1}, 5), (Objects{inTree, check}))
        << "100 from the player: neither its grid cells nor the level objects are looked at";

    // At 95 the player's box reaches 96, within 5 of the centre, so the player is found too.
    player->SetPosition({95, 0, 1});
    player->UpdateTransform();
    EXPECT_EQ(Near({100, 0, 1}, 5), (Objects{inTree, player, listed, gridded, check}))
        << "each once, though the tree's object is listed too";

    // Collecting into a vector that already holds check keeps it first and does not add it a
    // second time.
    std::vector<CountedPtr<CPGameObject>> held{check};
    level->CollectObjectsNear({100, 0, 1}, 5, held);
    EXPECT_EQ(Held(held), (Objects{check, inTree, player, listed, gridded})) << "what the caller held stays first";

    // Without the tree, inTree is found through levelObjects, after the player.
    Config::quadlevels = 1;
    EXPECT_EQ(Near({100, 0, 1}, 5), (Objects{player, inTree, listed, gridded, check})) << "no tree";
}

TEST_F(LevelQueries, NearThePlayerTheListedObjectsFoundAreThoseTheExactSphereTestAccepts)
{
    RacerObject* player = Player({0, 0, 1});
    CPGameObject* east = Object({8, 0, 1});     // x from 7 to 9
    CPGameObject* north = Object({0, 8, 1});
    CPGameObject* corner = Object({-6, -6, 4}); // x, y from -7 to -5, z from 3 to 5
    CPGameObject* moved = Object({30, 30, 1});
    CPGameObject* empty = Object({0, 0, 1});
    empty->GetCollisionBoxes().clear(); // no collision box: the inverted box on every axis
    empty->SetDirty(true);
    empty->UpdateTransform();
    CPGameObject* lost = Object({kNan, 0, 1}); // no X bound replaces the inverted one
    // The null entry is skipped. empty and lost have inverted bounds and must never be found;
    // moved is listed at 30,30 and only then moved.
    level->levelObjects = {corner, nullptr, east, moved, empty, lost, north};
    // After the list was made, as a script moves an object during the race.
    moved->SetPosition({-3, 4, 1});
    moved->UpdateTransform();

    // The rule with the exact test on every object: the player, then the listed objects in list order.
    auto plain = [&](Vector3 centre, float radius) {
        Objects found;
        if (player->GetCollisionBounds().IntersectsSphere(centre, radius))
            found.push_back(player);
        for (const CountedPtr<CPGameObject>& object : level->levelObjects)
            if (object && object->GetCollisionBounds().IntersectsSphere(centre, radius))
                found.push_back(object.Get());
        return found;
    };

    struct Case {
        Vector3 centre;
        float radius;
        Objects expected;
        const char* what;
    } cases[] = {
        {{5, 0, 1}, 2, {east}, "a face just touched"},
        {{5, 0, 1}, 1.999f, {}, "a face just missed"},
        {{12, 5, 1}, 5, {east}, "an edge just touched: gaps of 3 and 4"},
        {{12, 5, 1}, 4.999f, {}, "an edge just missed, though each gap alone is inside the radius"},
        {{-8, -9, 7}, 3, {corner}, "a corner just touched: gaps of 1, 2 and 2"},
        {{-8, -9, 7}, 2.999f, {}, "a corner just missed"},
        {{-3, 4, 1}, 0, {moved}, "the moved object at its new place, radius 0"},
        {{0, 0, 1}, 0, {player}, "inside the player only"},
    };
    // Gaps run from the sphere's centre to each box's nearest face along each axis. The edge case
    // sums 3² + 4² = 25 = 5², and the corner case 1 + 4 + 4 = 9 = 3²; a radius a hair smaller
    // misses even though each single gap is inside it.
    for (const Case& c : cases) {
        EXPECT_EQ(Near(c.centre, c.radius), c.expected) << c.what;
        EXPECT_EQ(plain(c.centre, c.radius), c.expected) << c.what << ": the rule itself";
    }
    // Spheres so large that the exact test's sum of squared gaps accepts the inverted boxes: the quick rejection
    // must leave them to it.
    for (const Vector3& centre : {Vector3{5e5f, 5e5f, 5e5f}, Vector3{0, 5e5f, 5e5f}, Vector3{-5e5f, 0, 0}})
        EXPECT_EQ(Near(centre, 1e6f), plain(centre, 1e6f)) << centre.x << "," << centre.y;

    // A lattice of spheres all around the player (so that the list is swept), radii about the boxes' distances.
    const float radii[] = {0, 1.5f, 3, 6};
    // n cycles through the four radii across the lattice, so each radius meets spheres on every
    // side of the boxes.
    int n = 0;
    for (float x = -9.5f; x < 10; x += 1.9f)
        for (float y = -9.5f; y < 10; y += 1.9f)
            for (float z : {-2.0f, 1.0f, 6.0f}) {
                const float radius = radii[n++ % 4];
                EXPECT_EQ(Near({x, y, z}, radius), plain({x, y, z}, radius))
                    << x << "," << y << "," << z << " r " << radius;
            }
}

TEST_F(LevelQueries, GridCellsOfAPlayerFarOutsideAreTheEdgeCells)
{
    // Column 299, at the east edge.
    CPGameObject* edge = Object({1495, 0, 1});
    ASSERT_TRUE(level->AddToGrid(edge));
    // 5000 lies beyond the 1500 bound, so the player's cells are taken as the edge cells, where
    // the edge object is.
    RacerObject* player = Player({5000, 0, 1});
    EXPECT_EQ(Near({1495, 0, 1}, 2), (Objects{edge}));
    // Extreme and non-finite positions must be handled without a fatal failure.
    for (float x : {1e30f, -1e30f, kNan, kInf}) {
        player->SetPosition({x, 0, 1});
        EXPECT_NO_FATAL_FAILURE(Near({1495, 0, 1}, 2)) << x;
    }
    // -1e30 falls on the west edge, whose cells hold nothing.
    player->SetPosition({-1e30f, 0, 1});
    EXPECT_TRUE(Near({1495, 0, 1}, 2).empty()) << "the other edge";
}

TEST_F(LevelQueries, AddToGridTakesPointsOfTheAreaOnceAndRefusesOthers)
{
    CPGameObject* corner = Object({-1500, -1500, 0});
    EXPECT_TRUE(level->AddToGrid(corner));
    // A second add of the same object succeeds, but cell 0 keeps one entry and a count of 1.
    EXPECT_TRUE(level->AddToGrid(corner));
    EXPECT_EQ(Held(level->gridCells[0]), Objects{corner});
    EXPECT_EQ(level->gridCounts[0], 1);

    CPGameObject* inner = Object({1499.5f, 25, 0}); // column 299, row 152
    EXPECT_TRUE(level->AddToGrid(inner));
    // The row is (25 + 1500) / 10 = 152.5, truncated to 152; cells are stored row by row, 300 to a
    // row.
    EXPECT_EQ(Held(level->gridCells[152 * 300 + 299]), Objects{inner});

    // 1500 is refused while 1499.5 was taken, so the area is closed at -1500 and open at 1500.
    // Non-finite and huge coordinates are refused too.
    for (Vector3 outside : {Vector3{1500, 0, 0}, Vector3{-1500.5f, 0, 0}, Vector3{0, 1500, 0}, Vector3{kNan, 0, 0},
                            Vector3{0, -kInf, 0}, Vector3{1e30f, 0, 0}})
        EXPECT_FALSE(level->AddToGrid(Object(outside))) << outside.x << "," << outside.y;
    size_t held = 0;
    for (const auto& cell : level->gridCells)
        held += cell.size();
    EXPECT_EQ(held, 2u);
}

TEST_F(LevelQueries, NonFiniteQueriesHitAndCollectNothing)
{
    Player({0, 0, 1});
    CPGameObject* object = Object({5, 0, 1});
    Tree({object});
    level->levelObjects = {object};
    level->raceCars = {level->playerRacer};
    const RayQuery rays[] = {
        Ray({kNan, 0, 1}, {1, 0, 0}, 100), Ray({-10, 0, 1}, {1, kNan, 0}, 100), Ray({-10, 0, 1}, {1, 0, 0}, kNan),
        Ray({-10, 0, 1}, {1, 0, 0}, kInf), Ray({-kInf, 0, 1}, {1, 0, 0}, 100),
    };
    for (const RayQuery& ray : rays) {
        // Three copies, because each query writes into its RayQuery.
        RayQuery a = ray, b = ray, c = ray;
        EXPECT_FALSE(level->CrossPlayerRay(a));
        EXPECT_FALSE(level->CrossInterfaceRay(b));
        EXPECT_FALSE(level->HitsCars(c));
        EXPECT_FALSE(a.hitObject || b.hitObject || c.hitObject);
    }
    // A negative radius collects nothing, as does a non-finite centre or radius.
    for (auto [centre, radius] : {std::pair{Vector3{kNan, 0, 1}, 10.0f}, {Vector3{5, 0, 1}, kNan},
                                  {Vector3{5, 0, 1}, kInf}, {Vector3{5, 0, 1}, -1.0f}})
        EXPECT_TRUE(Near(centre, radius).empty()) << centre.x << " " << radius;
}

TEST_F(LevelQueries, ALevelWithoutTreeOrPlayerFindsNothing)
{
    CPGameObject* object = Object({5, 0, 1});
    level->levelObjects = {object};
    RayQuery ray = Ray({-10, 0, 1}, {1, 0, 0}, 100);
    EXPECT_FALSE(level->CrossInterfaceRay(ray));
    EXPECT_FALSE(level->HitsCars(ray));
    EXPECT_TRUE(Near({5, 0, 1}, 3).empty());
    EXPECT_FALSE(level->IsPlayerMovingBackwards());
    // Must be callable with no player and no object.
    level->SetWeaponPos({1, 2, 3}, nullptr);

    RacerObject* player = Player({0, 0, 1});
    level->SetWeaponPos({1, 2, 3}, object);
    EXPECT_FLOAT_EQ(player->m_aimPoint.z, 3) << "the player's weapon takes the aim";
}

TEST_F(LevelQueries, BackwardsWhenTheHeadingIsAboutAQuarterTurnOffTheRace)
{
    struct Case {
        float pathAngle;
        bool reversed;
        float heading;
        bool backwards;
    } cases[] = {
        {0, false, kPi, true},       {0, false, 1.57f, false},     {0, false, 1.58f, true},
        {0, false, 4.70f, true},     {0, false, 4.72f, false},     {0, false, -kPi, true},
        // pathAngle holds the race direction in a reversed race too: the flag turns nothing more.
        {0, true, 0, false},         {0, true, kPi, true},         {kPi, true, kPi, false},
        {7, false, 7 - 2 * kPi + kPi, true}, {-1, false, -1, false},
        {0, false, kInf, false},     {kNan, false, 0, false},
    };
    // Backwards means the heading differs from pathAngle by more than a quarter turn after
    // wrapping: 1.57 is just under π/2, and 4.72 just over 3π/2. The case at 7 wraps to half a
    // turn off. A non-finite heading or angle is never backwards.
    for (const Case& c : cases) {
        level->pathAngle = c.pathAngle;
        level->reversed = c.reversed;
        level->focusHeading = c.heading;
        EXPECT_EQ(level->IsPlayerMovingBackwards(), c.backwards)
            << c.pathAngle << " " << c.reversed << " " << c.heading;
    }
    level->focusHeading = 1e30f; // wraps at once rather than period by period
    // This call only has to return; its result is not checked.
    level->IsPlayerMovingBackwards();
}

TEST_F(LevelQueries, CollisionVolumesOfTheRootStaticFirst)
{
    CPGameObject* moving = Object({0, 0, 0}, false);
    // A second, larger box on the moving object, with half-extents of 2.
    moving->GetCollisionBoxes().emplace_back(Vector3{0, 0, 5}, Vector3{2, 2, 2});
    CPGameObject* fixed = Object({10, 0, 0}, true);
    CPGameObject* ghost = Object({20, 0, 0}, true);
    // ghost has collision off and must contribute no volume.
    ghost->SetCollision(false);
    Tree({moving, fixed, ghost});

    std::vector<BoundingVolume> volumes;
    // Static objects' volumes come first, then the moving object's two boxes in order.
    level->CollectCollisionVolumes(volumes);
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_FLOAT_EQ(volumes[0].m_worldMin.x, 9) << "the static object's";
    EXPECT_FLOAT_EQ(volumes[2].m_halfExtents.x, 2) << "the moving object's second";

    // With quadlevels set the tree is not used, so no volumes are gathered.
    Config::quadlevels = 1;
    volumes.clear();
    level->CollectCollisionVolumes(volumes);
    EXPECT_TRUE(volumes.empty());
}

} // namespace
