// CPLevel::Load's second half: the opponents at the enemy starts, the player's car, the chase camera's presets
// from the cars' descriptions, and the closing steps.

#include "Level/Level.h"

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/TextNumbers.h"
#include "Level/ComputerCars.h"
#include "Level/LevelFile.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Scene/DescriptionManager.h"
#include "Scene/RenderObject.h"
#include "Scene/PhysicData.h"
#include "Vehicles/Physics.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Converts description angles in degrees into the radians SetPitch takes (pi/180).
constexpr float kDegrees = 0.017453292f;

/// A number attribute in the "C" locale; false, the field left alone, when it is absent or no number.
bool ReadNumber(const TiXmlElement* element, const char* attribute, float& field)
{
    // A null element reads as an absent attribute.
    const char* text = element ? element->Attribute(attribute) : nullptr;
    if (!text)
        return false;
    const std::optional<float> value = WholeTextToFloat(text);
    // A parsed value that is not finite is rejected too, leaving the field unchanged.
    if (!value || !std::isfinite(*value))
        return false;
    field = *value;
    return true;
}

/// The integer part, saturated to the int range.
bool ReadWhole(const TiXmlElement* element, const char* attribute, int32_t& field)
{
    float value = 0;
    if (!ReadNumber(element, attribute, value))
        return false;
    // Truncates toward zero, then clamps: "3.9" gives 3, "-3.9" gives -3 and "1e12" gives INT_MAX.
    const double whole = std::trunc(double(value));
    field = whole >= double(INT_MAX) ? INT_MAX : whole <= double(INT_MIN) ? INT_MIN : int32_t(whole);
    return true;
}

const TiXmlElement* Block(CPGameObject& car, const char* name)
{
    // Null when the description has no child element of that name; the first such child is used.
    return car.GetDescription().FirstChildElement(name);
}

} // namespace

std::string CPLevel::OpponentModel(const std::string& levelName)
{
    static const char* const kModels[11] = {"",      "hawk",   "lynx",   "otter", "heron", "otter",
                                            "heron", "marten", "marten", "lynx",  "hawk"};
    // SkyNumber's result indexes the eleven-entry table directly, so it must lie in 0..10.
    return kModels[SkyNumber(levelName)];
}

CountedPtr<RacerObject> CPLevel::MakeRacer(const CountedPtr<CPGameObject>& source, const std::string& carName,
                                           const StartPlace& start)
{
    auto racer = std::make_unique<RacerObject>();
    // When the copy fails, an empty pointer is returned and the new racer is destroyed with its
    // unique_ptr.
    if (!racer->CopyFrom(source))
        return {};
    racer->SetCarName(carName);
    std::vector<CountedPtr<CPGameObject>> tree;
    racer->Collect(tree);
    // Cars move: their geometry is never drawn from the static buffers.
    for (const auto& object : tree) {
        object->SetStatic(false);
        if (auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get()))
            mesh->SetStatic(false);
    }
    // Damage zones are built only on the first render mesh in the collected tree.
    for (const auto& object : tree)
        if (auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get())) {
            mesh->BuildDamageZones();
            break;
        }
    // The racer is placed 2 units above its start on Z, and m_racers keeps this raised place
    // rather than the given one.
    const StartPlace raised{start.position + Vector3{0, 0, 2}, start.rotation};
    racer->SetPosition(raised.position);
    racer->SetRotation(raised.rotation);
    // The new position and rotation are applied before anything reads the racer's transform.
    racer->UpdateTransform();
    const std::string& loaded = source->GetSourceDescription();
    // m_racers owns the racer. The stored description is the one the source was loaded from, or
    // the source's name when that is empty.
    m_racers.push_back({std::move(racer), raised, loaded.empty() ? source->GetName() : loaded});
    return m_racers.back().racer.get();
}

std::string CPLevel::CarDescription(const RacerObject* racer) const
{
    // Searches the owned racers in order; a racer this level did not make yields an empty string.
    for (const OwnedRacer& owned : m_racers)
        if (owned.racer.get() == racer)
            return owned.description;
    return {};
}

void CPLevel::AddToPhysics(const CountedPtr<RacerObject>& racer, bool player)
{
    // Without a physics system the racer is not registered at all.
    CPPhysics* physics = GetPhysics();
    if (!physics)
        return;
    physics->AddActive(racer.Get());
    physics->AddObject(racer.Get(), true, 1);
    // A racer without a body gets no car: nothing would drive it, and the race never steps it.
    const CPPhysicData* body = racer->GetPhysicData().Get();
    if (body && body->GetRigidBody())
        physics->CreateCar(racer.Get(), player);
}

float CPLevel::NearestPoint(const Vector3& position, float radius, PathNode& node) const
{
    // Without a path spline the result is 0 and `node` is left as given.
    if (!pathSpline)
        return 0;
    CPLine* line = Line(node);
    // The radius is passed to the spline's query as the starting search distance.
    float distance = radius;
    const float angle = pathSpline->NearestPoint(position, distance, 0, line, false);
    // `node` is updated to the line the spline's query settled on.
    node = line;
    return angle;
}

bool CPLevel::BuildCars()
{
    AI_Task* computerCars = GetComputerCars();
    // In single mode the opponents use the player's model; otherwise they use the level's opponent
    // model.
    const std::string base = singleMode ? playerModel : OpponentModel(m_name);
    for (size_t i = 0; i < enemyStarts.size(); ++i) {
        // Names count from 1 per enemy start: base "lynx" gives "lynx1" with "lynx1_enemy.rdf",
        // "lynx2" and so on. A start whose tree fails keeps its number but adds no car.
        const std::string name = base + std::to_string(i + 1);
        const std::string description = name + "_enemy.rdf";
        CountedPtr<CPGameObject> source = LoadTree(description, 20);
        if (!source) {
            LogError("Level: opponent %s builds nothing from %s and is left out", name.c_str(), description.c_str());
            continue;
        }
        opponentNames.push_back(name);
        CountedPtr<RacerObject> racer = MakeRacer(source, name, enemyStarts[i]);
        if (!racer)
            continue;
        racer->Activate(200);
        AddToPhysics(racer, false);
        racer->CreateShadow();
        raceCars.push_back(racer);
        cars.push_back(racer.Get());

        if (const TiXmlElement* camera = Block(*source, "camera")) {
            // Each opponent with a camera block overwrites the shared second preset, so the last
            // one read wins until the player's camera2 block below; min and max go to that
            // opponent's own limits.
            ReadNumber(camera, "distance", camera2.distance);
            ReadNumber(camera, "height", camera2.height);
            ReadNumber(camera, "angle", cameraAngle2);
            ReadWhole(camera, "min", racer->m_minLimit);
            ReadWhole(camera, "max", racer->m_maxLimit);
        }

        if (computerCars) {
            // The index is the racer's slot in raceCars, so skipped starts leave no gaps; path 0
            // follows pathSpline, 2 leftSpline and 1 rightSpline.
            const int32_t index = int32_t(raceCars.size() - 1);
            computerCars->SetVehiclePath(index, 0, pathSpline->firstNode);
            computerCars->SetVehiclePath(index, 2, leftSpline->firstNode);
            computerCars->SetVehiclePath(index, 1, rightSpline->firstNode);
        }
    }

    // A rolling start loads the player's model from its enemy description and then races it in
    // raceCars.
    const std::string playerDescription = playerModel + (rolling ? "_enemy.rdf" : ".rdf");
    CountedPtr<CPGameObject> source = LoadTree(playerDescription, 20);
    if (!source) {
        LogError("Level: the player's car builds nothing from %s", playerDescription.c_str());
        return false;
    }
    // These children are hidden on the source before MakeRacer copies it.
    if (playerModel == "badger") {
        if (auto light = source->FindChild("light"))
            light->SetVisible(false);
    } else if (playerModel == "moose_tourer") {
        for (const char* child : {"halo", "halo_blend"})
            if (auto part = source->FindChild(child))
                part->SetVisible(false);
    }
    playerRacer = MakeRacer(source, playerModel, playerStart);
    if (!playerRacer) {
        LogError("Level: the player's car cannot be copied from %s", playerDescription.c_str());
        return false;
    }
    playerRacer->m_isPlayer = true;
    playerRacer->m_modelName = playerModel;
    // The player's health counts on the scale the game's rules and the HUD read: 100 for a whole car, critical
    // at 20 (a racer is built with far more, which the HUD would show as it stands).
    playerRacer->m_health = 100.0f;
    // Without game data, or when the setup's engine or mine is not found, the racer keeps what it
    // was built with.
    if (const CPGameData* data = GetGameData()) {
        if (const EngineRecord* engine = data->engines.Find(data->activeSetup.engine))
            playerRacer->SetEngineRecord(*engine);
        // The mine the setup bought: how many the car carries comes with it.
        if (const MineRecord* mine = data->mines.Find(data->activeSetup.mine))
            playerRacer->SetMine(*mine);
    }
    playerRacer->Activate(200);
    // Only in a rolling start does the player join raceCars, cars and opponentNames.
    if (rolling) {
        opponentNames.push_back(playerModel);
        raceCars.push_back(playerRacer);
        cars.push_back(playerRacer.Get());
    }

    // This is the default pitch; a camera block's angle replaces it, and then a camera2 block's
    // angle, when each block has one.
    chaseCamera->SetPitch(-1.5707964f);
    if (const TiXmlElement* camera = Block(*source, "camera")) {
        ReadNumber(camera, "distance", camera1.distance);
        ReadNumber(camera, "height", camera1.height);
        // The angle is in degrees, and only an angle that was read successfully sets the pitch.
        if (ReadNumber(camera, "angle", cameraAngle))
            chaseCamera->SetPitch(cameraAngle * kDegrees);
        ReadNumber(camera, "angle_div", camera1.angleDiv);
        ReadNumber(camera, "distance_div", camera1.distanceDiv);
        ReadNumber(camera, "blur", camera1.blur);
        ReadNumber(camera, "fov", fov1);
    }
    if (const TiXmlElement* camera = Block(*source, "camera2")) {
        ReadNumber(camera, "distance", camera2.distance);
        ReadNumber(camera, "height", camera2.height);
        if (ReadNumber(camera, "angle", cameraAngle2))
            chaseCamera->SetPitch(cameraAngle2 * kDegrees);
        ReadNumber(camera, "angle_div", camera2.angleDiv);
        ReadNumber(camera, "distance_div", camera2.distanceDiv);
        ReadNumber(camera, "blur", camera2.blur);
        ReadNumber(camera, "fov", fov2);
    }
    // The third preset takes only distance, height and blur.
    if (const TiXmlElement* camera = Block(*source, "camera3")) {
        ReadNumber(camera, "distance", camera3.distance);
        ReadNumber(camera, "height", camera3.height);
        ReadNumber(camera, "blur", camera3.blur);
    }
    // The camera starts facing along the player's heading.
    chaseCamera->SetYaw(HeadingOf(playerRacer->GetRotation()));

    AddToPhysics(playerRacer, true);
    SetCameraMode(0);
    chaseCamera->SetDistance(cameraDistance);
    playerRacer->CreateShadow();
    return true;
}

// The computer cars race for the side the player is not on (Azurine when the player has no side), so that the
// side queries and the race map tell them from the player; cars beyond the computer cars are traffic.
void CPLevel::SetOpponentSides(uint32_t playerSides)
{
    // Example: a player with the Azurine bit gives opponents Ferrane; a player with no side, or
    // only Ferrane, gives Azurine.
    const uint32_t opponents = (playerSides & RacerObject::kAzurine) ? RacerObject::kFerrane : RacerObject::kAzurine;
    for (size_t i = 0; i < raceCars.size(); ++i)
        if (raceCars[i] && raceCars[i] != playerRacer)
            raceCars[i]->SetFaction(i < AI_Task::kRacePool ? opponents : RacerObject::kTraffic);
}

void CPLevel::CloseLoad()
{
    // Must run after BuildCars succeeds, since it dereferences playerRacer and all three splines.
    focusRacer = playerRacer.Get();
    if (CPGameData* data = GetGameData()) {
        playerRacer->SetFaction(uint32_t(data->playerType));
        SetOpponentSides(uint32_t(data->playerType));
        LapRecord& lap = data->lapRecord;
        // The current lap's slot is made to exist and is zeroed: currentLap 0 or 1 uses slot 0,
        // and currentLap 3 with one stored time grows the list to three. The count then restarts
        // at lap 1.
        const size_t at = size_t(std::max(lap.currentLap - 1, 0));
        if (lap.lapTimes.size() <= at)
            lap.lapTimes.resize(at + 1, 0.0f);
        lap.lapTimes[at] = 0;
        lap.currentLap = 1;
    }
    pathStartNode = pathSpline->firstNode;
    // The start line runs from the right post to the left one, and its centre is their midpoint.
    startLineVector = leftPost - rightPost;
    startLineCentre = (leftPost + rightPost) * 0.5f;
    if (CPRender* render = GetRender()) {
        render->m_motionBlur = false;
        render->m_motionBlurAmount = 0;
        render->SetFade(255.0f / 256.0f);
    }
    const CPPhysics* physics = GetPhysics();
    // Without physics every height is 0; each spline computes its heights from this lambda.
    auto ground = [physics](float x, float y) { return physics ? physics->GetGroundHeight({x, y, 0}) : 0.0f; };
    for (CPSpline* spline : {pathSpline.get(), leftSpline.get(), rightSpline.get()})
        spline->ComputeHeights(ground);
    // The player's path tracking starts at the path spline's first node.
    playerRacer->m_pathNode = pathSpline->firstNode;
    playerRacer->m_pathFlag = true;
}
