#pragma once
// CPLevel: the one race level loaded at a time. It owns what its file produced (objects, paths, scene, terrain,
// road physics, the cars and the chase camera), the race state that the per-frame rules advance and the camera
// presets. The renderer and the vehicles read it through LevelView and RaceLevel; everything above reaches it
// through GetLevel(). A load either builds the whole level or fails, logged, leaving nothing built.

#include "Base/ScopedRegistration.h"
#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Level/ObjectNames.h"
#include "Level/LevelFile.h"
#include "Core/ObjUpdater.h"
#include "Level/LevelBranch.h"
#include "Level/Spline.h"
#include "Render/LevelView.h"
#include "Vehicles/RaceLevel.h"
#include "Vehicles/RacerObject.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CPCamera;
class CPGameData;
class SceneQuadtree;
struct LevelPlan;

/// A check object of the level file, shown one after another by the game's scripts.
struct CheckObjectEntry {
    std::string numberText;
    float number = 0;
    CountedPtr<CPGameObject> object;
};

/// A start place of the file: the player's or an opponent's.
struct StartPlace {
    Vector3 position{100, 100, 1};
    Quaternion rotation{0, 0, 0, 1};
};

/// The camera presets of one block of a car's description.
/// Where a counted racer stood when lap progress was set up: its start place as the race order reads it.
struct GridPlace {
    int32_t fromStart = 0; ///< path nodes from the start node, below 0 behind it: where its first lap's count begins
    float ahead = 0;       ///< how far ahead of the start node along the race, in units: the grid's order
};

/// The camera presets of one block of a car's description.
struct CameraBlock {
    float distance = 0, height = 0, angle = 0, angleDiv = 0, distanceDiv = 0, blur = 0, fov = 50;
};

class CPLevel : public RaceLevel, public LevelView {
public:
    /// Becomes the level that GetLevel() names.
    CPLevel();
    /// Stops a loaded level that was never stopped, deletes everything the load made, zeroes the shadow matrix
    /// and leaves GetLevel() empty when it names this level.
    ~CPLevel() override;
    CPLevel(const CPLevel&) = delete;
    CPLevel& operator=(const CPLevel&) = delete;

    virtual std::string TypeName() const { return "CPLevel"; }
    /// The third operation of the level's table; it has no effect.
    virtual void Idle() {}

    /// Reads "Data\Levels\<name>.lvl" and builds the level; false, logged, with nothing built when the file is
    /// missing, damaged or lacks a path ring, a border or a start post, or when the road cannot be built.
    bool Load(const std::string& name, bool singleMode, bool reversed);
    /// Schedules the race's tasks; refused, logged, for a level that did not load or was stopped.
    void Start();
    /// The race rules of one frame (RaceRules.cpp): places, time-outs, the clocks and lap progress, the cars'
    /// steps, arrows, checkpoints, the chase camera, the level's drawing and the lens flare.
    void Update();
    /// Ends the race (RaceStop.cpp): the race's tasks stop, its lists, cars, paths and tree go, every particle
    /// and sound stops. The level keeps only what its destructor deletes; a second Stop does nothing.
    void Stop();
    bool IsStopped() const { return m_stopped; }
    /// Lap progress (LapProgress.cpp): the path's nodes in race order and each counted racer's nearest node at
    /// the race start; every frame the nodes advanced, the laps, their times, the messages and the finish order.
    void InitProgress();
    void UpdateProgress();
    /// The player's id and the counted computer cars' indices in raceCars, from first to last (RaceOrder.cpp):
    /// the finishers in finishOrder's order, then by lap and progress along the lap, before the start and between
    /// equals by the grid. The players panel shows it and JudgePlaces reads the player's place from it.
    std::vector<int32_t> RaceOrder() const;
    /// 0 and 2 take the "camera" presets, 1 the "camera2" ones; any other mode is only stored.
    void SetCameraMode(int32_t mode);
    /// Queues the level light with the renderer's frame lights (nothing once 30 are queued).
    void AddLightRecord();
    void SetPlayerModel(const std::string& name) { playerModel = name; }
    /// Builds a check object from a name beginning "chk" and appends its entry; nothing when its description
    /// builds nothing.
    void LoadCheckObject(const std::string& name, const Vector3& position, const Quaternion& rotation);

    // Level queries (LevelQueries.cpp): segments and spheres against the level, its cars and its grid; the
    // wrong-way test. A query with a non-finite point, direction, length or radius hits and collects nothing; a
    // level without a tree or a player skips what needs them.
    /// Whether the segment (origin, direction, distance) comes within about 10 units of the player on the ground:
    /// only then are the level's object lists worth testing one by one.
    bool SegmentPassesNearPlayer(const RayQuery& query) const;
    /// The level tree (while `quadlevels` is 0), then, near the player, the level objects and the check objects;
    /// not the player's car. `endPoint` is set to where the segment ends as the hits shortened it.
    bool CrossPlayerRay(RayQuery& query);
    /// As CrossPlayerRay, the player's racer tested first among the objects near the player.
    bool CrossInterfaceRay(RayQuery& query) override;
    /// The race cars in order, stopping at the first hit; the followed racer only when none was hit.
    bool HitsCars(RayQuery& query) override;
    /// Hands the aim point and target (may be null) to the player's weapon; nothing without a player.
    void SetWeaponPos(const Vector3& aimPoint, CPGameObject* target);
    /// The tree's sphere query, the player, the level objects when the player is near the centre, the grid cells
    /// around the player (not around the centre) and the check objects, each touching the sphere, each once.
    void CollectObjectsNear(const Vector3& centre, float radius, GameObjectSet& out);
    void CollectObjectsNear(const Vector3& centre, float radius,
                            std::vector<CountedPtr<CPGameObject>>& out) override;
    /// Enters the object into the grid cell of its (x, y), once; false, logged, for a position outside the level
    /// area (or not finite), which has no cell.
    bool AddToGrid(const CountedPtr<CPGameObject>& object);
    /// Appends the collision volumes of the tree root's colliding objects, static ones first (`quadlevels` 0 only).
    void CollectCollisionVolumes(std::vector<BoundingVolume>& out) const;
    /// The followed racer's heading lies more than about a quarter turn from the race direction at its node.
    bool IsPlayerMovingBackwards() const;

    // Mission checkpoints shown to the player, one after another (LevelCheckpoints.cpp).
    /// Shows the check object at nextCheckObject and tells the "main" scripts ("say_show"); at the list's end
    /// nothing is shown any more. The position itself stays; only Start sets it.
    void ShowNextCheckpoint();

    bool IsLoaded() const { return m_loaded; }
    /// The description a car of this level was built from; empty for any other object.
    std::string CarDescription(const RacerObject* racer) const;
    const std::string& Name() const { return m_name; }

    // RaceLevel: the path's nodes are the CPLine nodes of "c_path".
    RacerObject* GetPlayerRacer() const override { return playerRacer.Get(); }
    CPCamera* GetCamera() const override { return chaseCamera.get(); }
    PathNode FirstNode() const override { return pathSpline ? pathSpline->firstNode : nullptr; }
    float NearestPoint(const Vector3& position, float radius, PathNode& node) const override;
    Vector3 NodeStart(PathNode node) const override { return Line(node)->start; }
    Vector3 NodeMiddle(PathNode node) const override { return Line(node)->centre; }
    Vector3 NodeEnd(PathNode node) const override { return Line(node)->end; }
    float NodeAngle(PathNode node) const override { return Line(node)->angle; }
    PathNode Ahead(PathNode node, int n, bool backwards) const override
    {
        return CPSpline::Ahead(Line(node), n, backwards);
    }
    /// The race runs all its cars again: the traffic (the cars after the first five) is dropped back onto the
    /// track where it stands, at rest, seen and colliding.
    void ResetCars() override;
    // LevelView.
    Vector3 CarDirection() const override;
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return pathAngle; }
    float PlayerSteering() const override { return 0; }

    /// The opponents' base model for a level name outside single mode ("hawk" for level1, ...; "" for others).
    static std::string OpponentModel(const std::string& levelName);
    /// The racer's heading on the ground: its rotation applied to (0, -1, 0), as an angle from +X.
    static float HeadingOf(const Quaternion& rotation);
    /// Whether the lens flare shows: the sun projected onto the screen, above the ground, and not behind the
    /// main camera's unit view direction.
    static bool FlareInView(const Vector3& screen, const Vector3& sun, const Vector3& viewDirection, float width,
                            float height);

    int32_t transportCount = 0;
    CountedPtr<IPObject> lensFlare;
    float cameraAngle2 = 0;
    float cameraAngle = 0;
    float currentCameraAngle = 0;
    float cameraShakeSign = 1.0f;
    bool rolling = true;
    std::string playerModel = "mammoth_130_";
    std::vector<std::string> opponentNames;
    uint32_t lastTickMs = 0;
    std::unique_ptr<CPSpline> pathSpline, leftSpline, rightSpline;
    bool timeOverSent = false;
    std::unordered_map<std::string, Vector3> sourcePoints{100};
    std::list<CheckObjectEntry> checkObjectEntries;
    std::list<CheckObjectEntry>::iterator nextCheckObject = checkObjectEntries.end();
    CountedPtr<CPGameObject> shownCheckObject;
    std::unique_ptr<CPObjUpdater> updater;
    CountedPtr<CPGameObject> sceneObject;
    CountedPtr<CPGameObject> roadPhysics;
    CountedPtr<CPGameObject> terrainObject;
    std::unique_ptr<CPLevelBranch> branchTree;
    std::unique_ptr<SceneQuadtree> quadtree;
    std::vector<CountedPtr<CPGameObject>> levelObjects;
    std::vector<std::vector<CountedPtr<CPGameObject>>> gridCells;
    std::vector<CountedPtr<CPGameObject>> checkObjects;
    std::vector<int32_t> gridCounts;
    std::unique_ptr<CPCamera> chaseCamera;
    float levelWidth = 10, levelHeight = 10;
    float timeLeft = 0;
    float playerSpeed = 0;
    uint32_t ambientColour = 0;
    float cameraDistance = 7.0f, cameraHeight = 2.0f;
    CameraBlock camera1, camera2, camera3; ///< "camera", "camera2", "camera3" of the cars' descriptions
    float cameraAngleDiv = 0, cameraDistanceDiv = 0;
    int32_t gridColumns = 0, gridRows = 0;
    int32_t skyNumber = 0;
    CountedPtr<RacerObject> playerRacer;
    RacerObject* focusRacer = nullptr;
    std::vector<CountedPtr<RacerObject>> raceCars; ///< `cars` holds the same racers
    float focusHeading = 0;
    Vector3 cameraTarget;
    float cameraModeTime = 0;
    int32_t cameraSubMode = 0;
    float rollingTimer = 0;
    CPLine* pathStartNode = nullptr;
    /// Set: every car of raceCars is driven and stepped; clear: only the first five (ClearRunning, ResetCars).
    bool& carsRunning = raceRunning;
    std::vector<CPLine*> pathNodes;
    std::vector<int32_t> racerNodes = std::vector<int32_t>(20, 0);
    std::vector<int32_t> racerProgress = std::vector<int32_t>(20, 0);
    int32_t playerNode = 0, playerProgress = 0, startNode = 0;
    std::vector<GridPlace> racerGrid = std::vector<GridPlace>(20); ///< by the slots of racerProgress
    GridPlace playerGrid;
    Vector3 startLineVector;
    Vector3 startLineCentre;
    /// Where the focus racer stood when its lap was last tested; none before the first test of a race.
    std::optional<Vector3> lapFrom;
    /// The player's id in finishOrder and RaceOrder; a computer car goes by its index in raceCars.
    static constexpr int32_t kPlayerRacer = 10;
    /// Who finished, in order: every counted car and the player can hold a place, though the first three decide.
    int32_t finishOrder[6] = {-1, -1, -1, -1, -1, -1};
    bool finished = false;
    float arrowSoundCooldown = 0;
    bool singleMode = false;
    bool gameOver = false;
    float pathAngle = 0; ///< the race direction one node ahead of the player, turned already in a reversed race
    std::vector<CountedPtr<CPGameObject>> arrowObjects;
    int32_t placeToFinish = 0;
    std::vector<std::pair<CountedPtr<CPGameObject>, float>> checkpointObjects;
    float checkpointTimer = 0;
    int32_t currentCheckpoint = -1;
    int32_t checkpointsPassed = 0;
    /// Where the player's car stood when the gates were last looked at; none before the first look of a race.
    std::optional<Vector3> checkpointFrom;
    float fov1 = 50, fov2 = 50;
    bool paused = false;
    float stepRemainder = 0;
    /// The `soundVolume` setting scaled for the camera mode: what the player's car plays at.
    float carSoundVolume = 0;

    /// Where the player and the opponents start, as the file gave them (opponents beyond the pools dropped).
    StartPlace playerStart;
    std::vector<StartPlace> enemyStarts;
    Vector3 leftPost, rightPost;

    // The scripts' cursor on the path: where the player's path-angle search starts, moved by each search.
    // Each level has its own, started at the path's current node by the first search, so that a cursor never
    // outlives the nodes it points into.
    CPLine* pathCursor = nullptr;
    bool pathCursorStarted = false;

private:
    /// The path nodes in square cells of the ground, so that the nearest node is looked for in the few cells round
    /// a position rather than along the whole path; built with pathNodes.
    struct NodeGrid {
        float originX = 0, originY = 0;
        int32_t columns = 0, rows = 0;
        size_t nodeCount = 0;           ///< pathNodes' size when built: a list of another size is scanned whole
        std::vector<int32_t> cellBegin; ///< columns * rows + 1 offsets into `nodes`, column by column
        std::vector<int32_t> nodes;     ///< indices into pathNodes, ascending within a cell
    };
    NodeGrid m_nodeGrid;
    void BuildNodeGrid();

    /// The index in pathNodes of the node nearest `position` on the ground, -1 when none is within about 316.
    int32_t NearestNode(const Vector3& position) const;
    /// The nodes advanced from one nearest node to the next, across the ring's seam as a small step.
    int32_t WrappedStep(int32_t from, int32_t to) const;
    /// The node a racer that held `held` stands at now, and the nodes it advanced to get there (see LapProgress.cpp);
    /// -1 and no step when no node is near.
    std::pair<int32_t, int32_t> ReachedNode(int32_t held, const Vector3& position) const;
    /// Whether the way from `from` to `to` crossed the start line in the race's direction, near the road.
    bool CrossedStartLine(const Vector3& from, const Vector3& to) const;
    /// The path nodes from the start node to `node` the shorter way round the ring (below 0: behind it).
    int32_t FromStartNode(int32_t node) const;
    /// How far a point lies ahead of the start node along the race's direction there, on the ground.
    float GridAhead(const Vector3& position) const;
    /// Gives a finisher the first free place of finishOrder; one already placed keeps its place.
    void EnterFinish(int32_t id);
    bool Build(const LevelFileData& file, LevelPlan& plan);
    void PlaceObject(const std::string& description, const LevelObjectRecord& record, const ObjectPlan& plan);
    bool BuildTerrain();
    bool BuildRoad();
    void BuildTree();
    bool BuildCars();
    CountedPtr<RacerObject> MakeRacer(const CountedPtr<CPGameObject>& source, const std::string& carName,
                                      const StartPlace& start);
    static void AddToPhysics(const CountedPtr<RacerObject>& racer, bool player);
    static CPLine* Line(PathNode node) { return static_cast<CPLine*>(node); }
    void CloseLoad();
    void SetOpponentSides(uint32_t playerSides);
    /// A description loaded for this level; its tree is deleted with the level.
    CountedPtr<CPGameObject> LoadTree(const std::string& name, int32_t baseLayer);
    void StopUpdater();
    // The race rules' parts, in the order Update runs them.
    void JudgePlaces();
    void DirectRollingCamera(float dt);
    void StepPlayer(float dt);
    void StepOtherCars(float dt, CPGameData* data);
    void PassArrows(float dt);
    void PassCheckpoints(CPGameData* data);
    void SteerCamera();
    void SubmitDrawing();
    void PlaceLensFlare();
    /// What a level that was never stopped still runs: its updater, the computer cars, the physics world.
    void StopTasks();
    /// Everything the load built goes; the level is as constructed again, apart from its settings.
    void Unbuild();
    void DropLevelBonuses();

    std::string m_name;
    bool m_loaded = false;
    bool m_started = false;
    bool m_stopped = false;
    bool m_stepsDropped = false; ///< a frame's surplus of player steps was logged
    bool m_simulatorBuilt = false;
    std::vector<CountedPtr<CPGameObject>> m_trees; ///< every description root this level loaded
    struct OwnedRacer {
        std::unique_ptr<RacerObject> racer; ///< a copy of its description's tree
        StartPlace start;
        std::string description; ///< the description it was built from (the fallback's when that stood in)
    };
    std::vector<OwnedRacer> m_racers;
    ScopedRegistration<CPLevel> m_registration; ///< last: set after the other members, cleared before
};

/// The level most recently constructed and not yet deleted, or null.
CPLevel* GetLevel();
