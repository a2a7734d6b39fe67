// CPLevel::Load: the level file is read and checked whole, then the level is built from its records in the file's
// order; a failure on the way takes back everything built so far.

#include "Level/Level.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/GamePart.h"
#include "Core/Geometry.h"
#include "Core/MilliClock.h"
#include "Core/Random.h"
#include "Level/ComputerCars.h"
#include "Level/LevelFile.h"
#include "Level/LevelPlan.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/SceneQuadtree.h"
#include "Scene/DescriptionManager.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Vehicles/Physics.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace {

// Negates the vector part; for a unit quaternion this is the inverse rotation, and it is how every
// stored rotation is turned before being applied to an object.
Quaternion Conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

/// The subtree of `root` with the level-of-detail variants of every node and their subtrees, each object once.
std::vector<CPGameObject*> TreeWithVariants(CPGameObject* root)
{
    // Depth first with an explicit stack; `seen` keeps an object reached both as a child and as a
    // level-of-detail variant, or shared by several parents, from appearing twice, and null
    // entries are passed over.
    std::vector<CPGameObject*> out;
    std::unordered_set<CPGameObject*> seen;
    std::vector<CPGameObject*> pending{root};
    while (!pending.empty()) {
        CPGameObject* object = pending.back();
        pending.pop_back();
        if (!object || !seen.insert(object).second)
            continue;
        out.push_back(object);
        for (const auto& child : object->GetChildren())
            pending.push_back(child.Get());
        for (const LodEntry& lod : object->GetLodList())
            pending.push_back(lod.object.Get());
    }
    return out;
}

void SetLevelGeometry(CPGameObject* root)
{
    // Marks every node and every level-of-detail variant static, not only the root.
    for (CPGameObject* object : TreeWithVariants(root))
        object->SetStatic(true);
}

CPRenderObject* MeshPart(CPGameObject* object)
{
    // Only Mesh-kind objects count, and the dynamic_cast gives null when the render part is of
    // another class.
    if (!object || object->GetKind() != GameObjectKind::Mesh)
        return nullptr;
    return dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get());
}

/// The first mesh render object of a tree, the root's own first.
CPRenderObject* FirstMesh(CPGameObject* root)
{
    // `root` must not be null; each caller has already checked the tree it passes.
    std::vector<CountedPtr<CPGameObject>> tree;
    root->Collect(tree);
    for (const auto& object : tree)
        if (CPRenderObject* mesh = MeshPart(object.Get()))
            return mesh;
    return nullptr;
}

std::string ScaleKey(const std::string& key, const Vector3& scale)
{
    char text[96];
    // %.9g keeps enough digits that different float scales give different keys; for example key
    // "rock" with scale (2, 2, 1) gives "rock*2,2,1".
    std::snprintf(text, sizeof text, "*%.9g,%.9g,%.9g", double(scale.x), double(scale.y), double(scale.z));
    return key + text;
}

/// Bakes the scale into every mesh of the tree once. Static meshes are drawn from buffers cached by name, which
/// other objects of the same description share unscaled: the scaled geometry gets a name of its own.
void BakeScale(CPGameObject* root, const Vector3& scale)
{
    // A unit scale changes nothing, so those meshes keep their shared, unscaled buffers.
    if (scale == Vector3{1, 1, 1})
        return;
    const Matrix matrix = MatrixScaling(scale.x, scale.y, scale.z);
    std::unordered_set<CPRenderObject*> done;
    for (CPGameObject* object : TreeWithVariants(root)) {
        CPRenderObject* mesh = MeshPart(object);
        // `done` makes a mesh reached from several nodes scaled once; a second pass would turn a
        // scale of 2 into 4.
        if (!mesh || !done.insert(mesh).second)
            continue;
        mesh->TransformVertices(matrix);
        object->SetTransformChanged(true);
        // Only static or already named meshes get a new buffer name; the others keep their
        // vertices to themselves.
        if (mesh->IsStatic() || !mesh->GetMeshBufferName().empty())
            mesh->ShareMeshBuffers(ScaleKey(mesh->GetMeshBufferName(), scale));
    }
}

} // namespace

CountedPtr<CPGameObject> CPLevel::LoadTree(const std::string& name, int32_t baseLayer)
{
    DescriptionManager* descriptions = GetDescriptionManager();
    if (!descriptions)
        return {};
    CountedPtr<CPGameObject> root = descriptions->Load(name, baseLayer);
    if (root)
        m_trees.push_back(root);
    return root;
}

bool CPLevel::Load(const std::string& name, bool single, bool reverse)
{
    // A level object loads once: a loaded flag or any leftover tree refuses a second name.
    if (m_loaded || !m_trees.empty()) {
        LogError("CPLevel: a level loads once; \"%s\" is refused", Excerpt(name).c_str());
        return false;
    }
    m_name = name;
    singleMode = single;
    reversed = reverse;
    const CPGameData* data = GetGameData();
    // The transport count is held to 0..100, so 250 becomes 100 and a missing game data gives 0;
    // the computer-car pools are prepared for it before the file is read.
    transportCount = std::clamp(data ? data->levelTransportCount : 0, 0, 100);
    if (AI_Task* computerCars = GetComputerCars())
        computerCars->PreparePools(transportCount);

    LevelFileData file;
    // The file is read and planned before anything is built, so these failures return with nothing
    // to take back.
    if (!ReadLevelFile(name, file))
        return false;
    LevelPlan plan;
    std::string reason;
    if (!PlanLevel(file, singleMode, plan, reason)) {
        LogError("Level: %s cannot be raced: %s", LevelFilePath(name).c_str(), reason.c_str());
        return false;
    }

    // Seeded from the millisecond clock, so the random idle offsets and speeds PlaceObject gives
    // differ between loads.
    RandomSeed(timeGetTime());
    skyNumber = SkyNumber(name);
    CPRender* render = GetRender();
    if (render)
        render->SetSky(skyNumber);
    rolling = Config::rolling != 0;
    RandomSeed(timeGetTime());
    timeOverSent = false;

    // A failed build is taken back whole by Unbuild, and m_loaded stays false.
    if (!Build(file, plan)) {
        Unbuild();
        return false;
    }
    m_loaded = true;
    return true;
}

bool CPLevel::Build(const LevelFileData& file, LevelPlan& plan)
{
    // Build runs in a fixed order: reset state, camera, light and grid, the objects from their
    // records, the splines taken from the plan, the scene and spatial trees, terrain, road, tree
    // build and cars; BuildTree needs every placed object in levelObjects first.
    sourcePoints.clear();
    if (DescriptionManager* descriptions = GetDescriptionManager())
        descriptions->m_vertexColour = 0xFFFFFFFF;
    chaseCamera = std::make_unique<CPCamera>();
    chaseCamera->SetDistance(7.0f);

    g_levelLight = DefaultLevelLight();
    levelWidth = levelHeight = 3000.0f;
    ambientColour = 0xFF7F7F7F;
    if (CPRender* render = GetRender()) {
        render->SetAmbient(ambientColour, 0.5f, 0.5f, 0.5f);
        if (render->GetDevice())
            render->InitDeviceState();
    }
    g_shadowMatrix = MatrixShadow({0, 0, -1, 0}, {0, 0, -1, 0.5f});

    // At 0.1 cells a unit a 3000 by 3000 level gives a 300 by 300 grid, 90000 cells; gridCounts
    // keeps one counter per cell beside them.
    gridColumns = int32_t(levelWidth * 0.1f);
    gridRows = int32_t(levelHeight * 0.1f);
    gridCells.assign(size_t(gridColumns) * size_t(gridRows), {});
    gridCounts.assign(gridCells.size(), 0);

    // Opponents beyond the computer-car records would have no record to drive them.
    const size_t maxEnemies = AI_Task::kRacePool + size_t(transportCount);
    size_t droppedEnemies = 0;
    for (size_t i = 0; i < file.objects.size(); ++i) {
        const LevelObjectRecord& record = file.objects[i];
        // plan.objects has one entry per object record in file order, so index i names the same
        // object in both.
        const ObjectPlan& rule = plan.objects[i];
        switch (rule.rule) {
        case ObjectRule::Player:
            playerStart = {record.position, record.rotation};
            break;
        case ObjectRule::Enemy:
            if (enemyStarts.size() < maxEnemies)
                enemyStarts.push_back({record.position, record.rotation});
            else
                ++droppedEnemies;
            break;
        case ObjectRule::Skip:
            break;
        case ObjectRule::Check:
            // The check object is classified again from its base name and loaded hidden.
            LoadCheckObject(BaseName(record.name), record.position, record.rotation);
            break;
        case ObjectRule::Source:
            // A later source record with the same key overwrites the earlier position.
            sourcePoints[rule.key] = record.position;
            break;
        case ObjectRule::LeftPost:
            // A later post record overwrites the earlier one, matching the plan, which keeps the
            // last of each post.
            leftPost = record.position;
            break;
        case ObjectRule::RightPost:
            rightPost = record.position;
            break;
        case ObjectRule::Object:
            PlaceObject(rule.description, record, rule);
            break;
        }
    }
    if (droppedEnemies)
        LogError("Level: %s has %zu opponent starts beyond the %zu computer cars; they are left empty",
                 LevelFilePath(m_name).c_str(), droppedEnemies, maxEnemies);
    currentCheckpoint = -1;
    checkpointTimer = 0;
    checkpointsPassed = 0;
    checkpointFrom.reset();

    for (auto& spline : plan.splines) {
        // The splines are matched to the plan's pointers by identity; any other spline, among them
        // earlier duplicates of the three names, is destroyed by the clear that follows.
        if (spline.get() == plan.path)
            pathSpline = std::move(spline);
        else if (spline.get() == plan.left)
            leftSpline = std::move(spline);
        else if (spline.get() == plan.right)
            rightSpline = std::move(spline);
    }
    plan.splines.clear();

    // A scene tree that fails to load does not stop the build; sceneObject is then null.
    sceneObject = LoadTree(m_name + ".rdf", 0);
    // Only one spatial tree exists per level, chosen by the quadlevels setting; the ray and sphere
    // queries use the branch tree only when quadlevels is 0.
    if (Config::quadlevels != 0)
        quadtree = std::make_unique<SceneQuadtree>();
    else
        branchTree = std::make_unique<CPLevelBranch>();
    // Gathers nothing yet: the root stays empty until the tree is built below.
    std::vector<BoundingVolume> rootVolumes;
    CollectCollisionVolumes(rootVolumes);
    // Terrain is built only with the plane setting, and BuildTerrain as shown returns true in
    // every case, so only the road and cars can fail the build here.
    if (Config::plane != 0 && !BuildTerrain())
        return false;
    if (!BuildRoad())
        return false;
    BuildTree();
    if (const CPGameData* data = GetGameData())
        SetPlayerModel(data->playerCarName);
    if (!BuildCars())
        return false;
    CloseLoad();
    return true;
}

void CPLevel::PlaceObject(const std::string& description, const LevelObjectRecord& record, const ObjectPlan& plan)
{
    // Placed objects go on layer 20; a description that loads nothing is passed over without
    // failing the level.
    CountedPtr<CPGameObject> object = LoadTree(description, 20);
    if (!object)
        return;
    const Quaternion rotation = Conjugate(record.rotation);
    // An object without physic data has the record's scale baked into its meshes; one with physic
    // data gets its pose on both the object and the physic data and ignores the scale.
    if (!object->GetPhysicData()) {
        BakeScale(object.Get(), record.scale);
        object->SetPosition(record.position);
        object->SetRotation(rotation);
        object->UpdateTransform();
    } else {
        object->SetPosition(record.position);
        object->SetRotation(rotation);
        object->GetPhysicData()->SetPosition(record.position);
        object->GetPhysicData()->SetRotation(rotation);
        object->UpdateTransform();
        if (object->GetKind() == GameObjectKind::Animated) {
            AnimationRequest idle;
            idle.name = "idle";
            idle.loopCount = 0;
            // Each animated object starts its idle at a random point with a random speed, so
            // neighbours of one description do not move in step.
            idle.startOffset = RandomFraction();
            idle.speed = 0.8f + 0.4f * RandomFraction();
            object->SetAnimation(idle, true);
        }
    }
    SetLevelGeometry(object.Get());
    object->Activate(200);
    object->SetCollision(true);
    // Arrow and checkpoint objects are the same objects as in levelObjects, listed again under
    // their plan.
    levelObjects.push_back(object);
    if (plan.arrow)
        arrowObjects.push_back(object);
    if (plan.checkpoint)
        checkpointObjects.emplace_back(object, plan.number);
}

void CPLevel::LoadCheckObject(const std::string& name, const Vector3& position, const Quaternion& rotation)
{
    // Classified with singleMode false; a name that is not a check gives nothing.
    const ObjectPlan plan = ClassifyObject(name, false);
    if (plan.rule != ObjectRule::Check)
        return;
    CountedPtr<CPGameObject> object = LoadTree(plan.description, 20);
    if (!object)
        return;
    // Hidden until ShowNextCheckpoint makes the entry the next iterator points at visible.
    object->SetVisible(false);
    object->SetPosition(position);
    object->SetRotation(Conjugate(rotation));
    object->UpdateTransform();
    checkObjectEntries.push_back({plan.numberText, plan.number, object});
}

bool CPLevel::BuildTerrain()
{
    terrainObject = LoadTree("land.rdf", 17);
    // A level without land.rdf, or whose land has no mesh, is raced without terrain rather than
    // failing.
    if (!terrainObject)
        return true;
    CPRenderObject* mesh = FirstMesh(terrainObject.Get());
    if (!mesh) {
        LogError("Level: land.rdf has no mesh; the level has no terrain");
        return true;
    }
    if (MaterialManager* materials = GetMaterialManager())
        mesh->SetMaterial(materials->GetMaterial(17, "terrain2.fx",
                                                 {m_name + "\\color.dds", m_name + "\\detail1.dds"}));
    // The terrain has its physic data removed; the ground the cars drive on comes from the road
    // physics instead.
    terrainObject->SetPhysicData({});
    terrainObject->SetVisible(true);
    SetLevelGeometry(terrainObject.Get());

    const float w = levelWidth, h = levelHeight;
    // One quad covers the whole level area at height -0.6; uv0 spans the colour texture once over
    // it, and uv1 repeats the detail texture every 5 units, 600 times across 3000.
    const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    const float colour[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<MeshVertex> quad(4);
    for (size_t i = 0; i < 4; ++i) {
        MeshVertex& v = quad[i];
        v.position = {corners[i][0], corners[i][1], -0.6f};
        v.normal = {0, 0, 1};
        v.diffuse = 0xFFFFFFFF;
        v.specular = 0;
        v.uv0 = {colour[i][0], colour[i][1]};
        v.uv1 = {colour[i][0] * 0.2f * w, colour[i][1] * 0.2f * h};
    }
    mesh->LocalVertices() = quad;
    mesh->WorldVertices() = quad;
    // Two triangles, 0-1-2 and 0-2-3, make the quad.
    mesh->Indices() = {0, 1, 2, 0, 2, 3};
    // The quad must not overwrite the geometry other loads of land.rdf draw from the shared buffers.
    if (mesh->IsStatic())
        mesh->ShareMeshBuffers("terrain:" + m_name);
    if (mesh->GetOwner())
        mesh->GetOwner()->SetTransformChanged(true);
    return true;
}

bool CPLevel::BuildRoad()
{
    // The road physics description is chosen by the sky number and loaded on layer 19; each
    // failure below logs with the level's path and fails the build.
    const std::string name = RoadPhysicsName(skyNumber);
    roadPhysics = LoadTree(name, 19);
    if (!roadPhysics) {
        LogError("Level: %s: the road physics %s builds nothing", LevelFilePath(m_name).c_str(), name.c_str());
        return false;
    }
    if (!roadPhysics->GetPhysicData()) {
        // A road without physic data is placed at the origin with no rotation.
        roadPhysics->SetPosition({0, 0, 0});
        roadPhysics->SetRotation(QuaternionIdentity());
        roadPhysics->SetVisible(true);
        SetLevelGeometry(roadPhysics.Get());
        roadPhysics->UpdateTransform();
    }
    CPRenderObject* mesh = FirstMesh(roadPhysics.Get());
    if (!mesh) {
        LogError("Level: %s: the road physics %s has no mesh", LevelFilePath(m_name).c_str(), name.c_str());
        return false;
    }
    CPPhysics* physics = GetPhysics();
    if (!physics) {
        LogError("Level: no physics world to race %s in", m_name.c_str());
        return false;
    }
    // The first mesh of the road tree becomes the physics world's level collision mesh; the
    // simulator is started only after it exists.
    if (!physics->BuildLevelCollisionMesh(mesh)) {
        LogError("Level: %s: the road physics %s gives no ground", LevelFilePath(m_name).c_str(), name.c_str());
        return false;
    }
    physics->InitSimulator();
    // Recorded so the level knows the simulator was started for it.
    m_simulatorBuilt = true;
    return true;
}

void CPLevel::BuildTree()
{
    // With the `static` setting the tree writes the static objects' geometry into the render block's ring as it
    // sorts them, which needs the ring's pair held open for the whole build.
    CountedPtr<CPRenderBlock> block;
    if (Config::staticGeometry != 0)
        if (CPRender* render = GetRender())
            block = render->GetRenderBlock();
    // filling is true only when a block exists and OpenStaticFill succeeded, so CloseStaticFill is
    // called just for a fill that was opened.
    const bool filling = block && block->OpenStaticFill();
    if (quadtree) {
        // The quadtree root is a square of half the larger side, 1500 for a 3000 level, and 100
        // high.
        const float s = std::max(levelWidth, levelHeight) / 2;
        quadtree->Root()->SetBounds({0, 0, 0}, {s, s, 100});
        quadtree->Build(levelObjects, 0);
    } else if (branchTree) {
        branchTree->AddObjects(levelObjects);
        branchTree->Build(0);
        // The chase camera is given the branch tree only; with the quadtree it gets none.
        chaseCamera->SetLevelTree(branchTree.get());
    }
    if (filling)
        block->CloseStaticFill();
}

// The bonus list holds objects by counted reference, but the level's trees are deleted whatever their counts: the
// entries of this level's objects leave the list first, so that it never keeps a deleted object.
void CPLevel::DropLevelBonuses()
{
    // Gathers every object of this level's trees and racers and removes each bonus entry naming
    // one of them; Unbuild calls it before any tree or shadow is deleted.
    CPGameData* data = GetGameData();
    if (!data || data->bonusList.empty())
        return;
    std::vector<CountedPtr<CPGameObject>> objects;
    for (const auto& root : m_trees)
        if (root)
            root->Collect(objects);
    for (const OwnedRacer& owned : m_racers)
        owned.racer->Collect(objects);
    std::unordered_set<const CPGameObject*> ours;
    for (const auto& object : objects)
        ours.insert(object.Get());
    data->bonusList.remove_if([&](const BonusEntry& entry) { return ours.count(entry.object.Get()) != 0; });
}

void CPLevel::Unbuild()
{
    // Tasks stop first so nothing runs on the level while it is taken apart.
    StopTasks();
    if (chaseCamera)
        chaseCamera->SetLevelTree({});
    // A frame submitted but not drawn would otherwise keep objects about to be deleted.
    if (CPRender* render = GetRender())
        if (const CountedPtr<CPRenderBlock> block = render->GetRenderBlock())
            block->Clear();
    // Every reference goes before the objects it names.
    focusRacer = nullptr;
    playerRacer = nullptr;
    raceCars.clear();
    cars.clear();
    levelObjects.clear();
    arrowObjects.clear();
    checkpointObjects.clear();
    checkObjects.clear();
    checkObjectEntries.clear();
    // The iterator is set to the end of the emptied list, so ShowNextCheckpoint sees no next entry
    // instead of one into freed entries.
    nextCheckObject = checkObjectEntries.end();
    shownCheckObject = nullptr;
    gridCells.clear();
    gridCounts.clear();
    sceneObject = nullptr;
    roadPhysics = nullptr;
    terrainObject = nullptr;
    branchTree.reset();
    quadtree.reset();
    // Runs while the trees and racers still exist, since it collects their objects to match.
    DropLevelBonuses();
    DescriptionManager* descriptions = GetDescriptionManager();
    for (OwnedRacer& owned : m_racers) {
        owned.racer->Deactivate();
        // The shadow is a tree of the description manager's that only the racer knows.
        CountedPtr<CPGameObject> shadow = owned.racer->m_shadowObject;
        owned.racer->m_shadowObject = nullptr;
        if (shadow) {
            shadow->Deactivate();
            if (descriptions)
                descriptions->DeleteTree(shadow);
        }
    }
    m_racers.clear();
    // Trees are deleted through the description manager whatever their counts, after every list
    // above has dropped its references.
    for (auto& root : m_trees) {
        if (!root)
            continue;
        root->Deactivate();
        if (descriptions)
            descriptions->DeleteTree(root);
    }
    m_trees.clear();
    pathStartNode = nullptr;
    pathCursor = nullptr;
    pathCursorStarted = false;
    pathNodes.clear();
    pathSpline.reset();
    leftSpline.reset();
    rightSpline.reset();
    chaseCamera.reset();
    enemyStarts.clear();
    opponentNames.clear();
    // With m_loaded false and m_trees empty, Load accepts a new level.
    m_loaded = false;
}
