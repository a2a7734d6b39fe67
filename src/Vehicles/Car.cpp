// The car's description, set-up, tuning table and teardown; the driving step is in CarStep.cpp.

#include "Vehicles/Car.h"

#include "Base/Log.h"
#include "Core/XmlDocument.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Bits of m_reported, so each kind of setup problem is logged only the first time for a car.
enum ReportBit : uint32_t {
    kNoWheelModel = 1u << 0,
    kNoRigidBody = 1u << 1,
    kNoLights = 1u << 2,
};

// Null-tolerant lookup, so chains such as Child(Child(physics, "geometry"), "wheels") yield null
// at the first missing level instead of failing.
const TiXmlElement* Child(const TiXmlNode* node, const char* name)
{
    return node ? node->FirstChildElement(name) : nullptr;
}

/// The attribute as a finite number; false when it is missing, and false (logged) when it is not one.
bool ReadNumber(const TiXmlElement* element, const char* attribute, double& value, const std::string& car)
{
    if (!element || !element->Attribute(attribute))
        return false;
    double read = 0;
    if (element->QueryDoubleAttribute(attribute, &read) != TIXML_SUCCESS || !std::isfinite(read)) {
        LogError("car %s: %s \"%s\" is not a finite number (\"%s\"); the default is kept", car.c_str(),
                 element->Value(), attribute, Excerpt(element->Attribute(attribute)).c_str());
        return false;
    }
    value = read;
    return true;
}

// Leaves the field untouched when the attribute is missing or not a finite number, so the field
// keeps whatever value it held before.
void ReadFloat(const TiXmlElement* element, const char* attribute, float& field, const std::string& car)
{
    double value = 0;
    if (ReadNumber(element, attribute, value, car))
        field = static_cast<float>(value);
}

} // namespace

// The array position is the tuning index used by Tune and GetTuning, and the third value is the
// change per key press: Tune(8, 2) moves damping from 150 to 170.
const std::array<CPCar::TuningEntry, CPCar::kTuningCount> CPCar::kTuning = {{
    {"sensor x offset", &Params::sensorOffsetX, 0.01f},
    {"sensor height", &Params::sensorHeight, 0.01f},
    {"sensor length", &Params::sensorLength, 0.01f},
    {"wheel radius", &Params::wheelRadius, 0.01f},
    {"front offset limit", &Params::frontOffsetLimit, 0.01f},
    {"rear offset limit", &Params::rearOffsetLimit, 0.01f},
    {"front spring", &Params::frontSpring, 1.0f},
    {"rear spring", &Params::rearSpring, 1.0f},
    {"damping", &Params::damping, 10.0f},
    {"top speed forward", &Params::topSpeedForward, 1.0f},
    {"top speed reverse", &Params::topSpeedReverse, 1.0f},
    {"front grip", &Params::frontGrip, 1.0f},
    {"rear grip", &Params::rearGrip, 1.0f},
    {"slide limit", &Params::slideLimit, 0.05f},
    {"forward drive", &Params::forwardDrive, 1.0f},
    {"reverse drive", &Params::reverseDrive, 1.0f},
    {"brake force", &Params::brakeForce, 0.1f},
    {"yaw factor", &Params::yawFactor, 0.05f},
    {"pitch factor", &Params::pitchFactor, 0.05f},
}};

CPCar::CPCar(CPGameObject* owner) : m_owner(owner)
{
    // -1 marks a wheel without a sensor until Setup adds one.
    m_sensor.fill(-1);
    m_transform = MatrixIdentity();
}

CPCar::~CPCar()
{
    // The boost sound is only released, not stopped, since it is shared with other cars.
    if (m_engineSound)
        m_engineSound->Stop();
    if (m_skidSound)
        m_skidSound->Stop();
    m_engineSound = nullptr;
    m_skidSound = nullptr;
    m_boostSound = nullptr;
    // The body may outlive the car; it must not call a deleted hook.
    if (KitBodyExists(m_body))
        KitSetController(m_body, nullptr);
}

bool CPCar::Tune(int32_t index, float presses)
{
    // The index is checked before kTuning is indexed, so out-of-table indexes never read past the
    // array.
    if (index < 0 || index >= kTuningCount || !std::isfinite(presses))
        return false;
    const TuningEntry& entry = kTuning[static_cast<size_t>(index)];
    const float value = m_params.*entry.field + presses * entry.step;
    // A step that overflows to infinity is refused and the parameter keeps its old value.
    if (!std::isfinite(value))
        return false;
    m_params.*entry.field = value;
    return true;
}

float CPCar::GetTuning(int32_t index) const
{
    if (index < 0 || index >= kTuningCount)
        return 0;
    return m_params.*kTuning[static_cast<size_t>(index)].field;
}

void CPCar::SetSounds(const CountedPtr<CNSound>& engine, const CountedPtr<CNSound>& skid,
                      const CountedPtr<CNSound>& boost)
{
    m_engineSound = engine;
    m_skidSound = skid;
    m_boostSound = boost;
}

void CPCar::LogOnce(uint32_t bit, const char* what)
{
    // Each bit is set on first use, so repeated Setup calls on the same car do not repeat the
    // message.
    if (m_reported & bit)
        return;
    m_reported |= bit;
    LogError("car %s: %s", m_owner ? m_owner->GetName().c_str() : "?", what);
}

// Searches the owner's children from the back, so with two parts of one name the later one is
// returned.
CPGameObject* CPCar::OwnerPart(std::string_view name) const
{
    if (!m_owner)
        return nullptr;
    const auto& children = m_owner->GetChildren();
    // A later child of the same name replaces the earlier one, as in the owner's name map.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it && (*it)->GetName() == name)
            return it->Get();
    return nullptr;
}

// Reads into the existing m_params, so an attribute the description lacks keeps its current value
// (a default or a tuned one) rather than being reset.
void CPCar::LoadDescription(bool sendTuning)
{
    if (!m_owner)
        return;
    const std::string car = m_owner->GetName();
    const TiXmlDocument& document = m_owner->GetDescription();
    const TiXmlElement* physics = Child(&document, "physics");
    const TiXmlElement* params = Child(physics, "params");
    Params& p = m_params;

    if (const TiXmlElement* wheels = Child(Child(physics, "geometry"), "wheels")) {
        double count = 0;
        if (ReadNumber(wheels, "count", count, car)) {
            // Truncation comes before the range check: 9.7 becomes 9, is logged and clamped to 8,
            // while -0.5 becomes -0, passes unlogged and ends as 0.
            const double truncated = std::trunc(count);
            if (truncated < 0 || truncated > kMaxWheels) {
                LogError("car %s: wheel count %g outside 0..%d; clamped", car.c_str(), count, kMaxWheels);
            }
            p.wheelCount = static_cast<int32_t>(std::clamp(truncated, 0.0, static_cast<double>(kMaxWheels)));
        }
        ReadFloat(wheels, "x", p.sensorOffsetX, car);
        ReadFloat(wheels, "y", p.sensorHeight, car);
        ReadFloat(wheels, "length", p.sensorLength, car);
        ReadFloat(wheels, "radius", p.wheelRadius, car);
        ReadFloat(wheels, "front_min_radius", p.frontOffsetLimit, car);
        ReadFloat(wheels, "back_min_radius", p.rearOffsetLimit, car);
        // Compared case-insensitively: "MIN" fixes the wheel at its limit, "max" fixes it
        // extended, and any other value present clears both flags.
        if (const char* fixed = wheels->Attribute("fixed")) {
            std::string lower(fixed);
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            p.fixedAtLimit = lower == "min";
            p.fixedExtended = lower == "max";
        }
    }

    if (physics) {
        // Matches only the exact lower-case "true", and can only switch debug lines on, never off.
        const char* debug = physics->Attribute("debug");
        if (debug && std::string(debug) == "true")
            p.debugLines = true;
    }

    const TiXmlElement* wheelParams = Child(params, "wheels");
    ReadFloat(wheelParams, "spring1", p.frontSpring, car);
    ReadFloat(wheelParams, "spring2", p.rearSpring, car);
    ReadFloat(wheelParams, "damping", p.damping, car);

    const TiXmlElement* speed = Child(params, "speed");
    const TiXmlElement* acceleration = Child(params, "acceleration");
    ReadFloat(speed, "max_front_speed", p.topSpeedForward, car);
    ReadFloat(speed, "max_rear_speed", p.topSpeedReverse, car);
    // The angle attribute alone gates this block; each other value that is absent or unreadable
    // stays 0.
    if (speed && speed->Attribute("angle")) {
        // Camera and acceleration values for the player's script; a missing one is sent as 0.
        double angle = 0, fovDiv = 0, accelFront = 0, accelBack = 0, speedFront = 0, speedBack = 0;
        ReadNumber(speed, "angle", angle, car);
        ReadNumber(Child(&document, "camera"), "fov_div", fovDiv, car);
        ReadNumber(acceleration, "accel_front", accelFront, car);
        ReadNumber(acceleration, "accel_back", accelBack, car);
        ReadNumber(acceleration, "speed_front", speedFront, car);
        ReadNumber(acceleration, "speed_back", speedBack, car);
        // Only the player's car (Setup passes `player`) sends these values, so other cars'
        // descriptions never reach the script.
        if (sendTuning) {
            char text[256];
            std::snprintf(text, sizeof(text), "%.2f,%.2f,%.2f,%.2f", angle, fovDiv, accelFront, accelBack);
            SendToNamedScript("jeep", "set_car_params", text);
            std::snprintf(text, sizeof(text), "%.2f,%.2f", speedFront, speedBack);
            SendToNamedScript("jeep", "set_car_params2", text);
        }
    }

    const TiXmlElement* friction = Child(params, "friction");
    ReadFloat(friction, "front", p.frontGrip, car);
    ReadFloat(friction, "back", p.rearGrip, car);
    ReadFloat(friction, "slide", p.slideLimit, car);

    // The same acceleration element also supplies the script's accel_* and speed_* values read
    // above.
    ReadFloat(acceleration, "front", p.forwardDrive, car);
    ReadFloat(acceleration, "back", p.reverseDrive, car);
    ReadFloat(acceleration, "brake", p.brakeForce, car);

    const TiXmlElement* inertia = Child(params, "inertion");
    ReadFloat(inertia, "yaw", p.yawFactor, car);
    ReadFloat(inertia, "pitch", p.pitchFactor, car);

    // The shadow texture name changes only when the description names one.
    if (const TiXmlElement* shadow = Child(Child(&document, "render"), "shadow"))
        if (const char* name = shadow->Attribute("name"))
            m_shadowTextureName = name;
}

void CPCar::Setup(KitWorld* /*world*/, bool player)
{
    // Setup unlocks the car before anything else, whatever state it was left in.
    m_locked = false;
    LoadDescription(player);
    const int32_t count = m_params.wheelCount;

    // Slots at or beyond the wheel count are cleared; the models are looked up by the names w0,
    // w1, ... up to count - 1.
    for (int32_t i = 0; i < kMaxWheels; ++i)
        m_wheelObject[static_cast<size_t>(i)] = i < count ? OwnerPart("w" + std::to_string(i)) : nullptr;

    CPPhysicData* physics = m_owner ? m_owner->GetPhysicData().Get() : nullptr;
    m_body = physics ? physics->GetRigidBody() : KitBody{};
    // Without a body the car gets no sensors and no step hook, but the lights below are still
    // found and switched off.
    if (!m_body) {
        LogOnce(kNoRigidBody, "has no rigid body; it gets no wheel sensors and does not drive");
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const size_t w = static_cast<size_t>(i);
            // Rest offset is the wheel radius minus the sensor length: the defaults give 0.5 - 1.5
            // = -1.
            m_suspensionOffset[w] = m_params.wheelRadius - m_params.sensorLength;
            CPGameObject* wheel = m_wheelObject[w];
            if (!wheel) {
                LogOnce(kNoWheelModel, "a wheel model (w0, w1, ...) is missing; that wheel has no sensor");
                continue;
            }
            const Vector3& at = wheel->GetPosition();
            // The sensor starts at the wheel model's position shifted back by sensorOffsetX along
            // x, at the configured height. Its ray points straight down, sensorLength long.
            m_sensorOrigin[w] = {at.x - m_params.sensorOffsetX, at.y, m_params.sensorHeight};
            m_sensor[w] = KitAddSensor(m_body, {m_sensorOrigin[w].x, m_sensorOrigin[w].y, m_sensorOrigin[w].z},
                                       {0, 0, -m_params.sensorLength});
            // Dust tracking starts under the sensor at ground height 0.
            m_lastDust[w] = {m_sensorOrigin[w].x, m_sensorOrigin[w].y, 0};
        }
        // The hook is registered only after every sensor is added, and before the physics data
        // sets up the body.
        KitSetController(m_body, this);
        physics->SetupRigidBody();
    }

    FindLights();
    // Both pairs start unlit: the plain models shown and the lit ones hidden.
    ShowPair(m_brakeLights, m_brakeLightsLit, false);
    ShowPair(m_reverseLights, m_reverseLightsLit, false);
}

// Missing lights are logged once together; the ones found are still used, and ShowPair skips the
// nulls.
void CPCar::FindLights()
{
    m_brakeLights = OwnerPart("stoplights");
    m_brakeLightsLit = OwnerPart("stoplights2");
    m_reverseLights = OwnerPart("backlights");
    m_reverseLightsLit = OwnerPart("backlights2");
    if (!m_brakeLights || !m_brakeLightsLit || !m_reverseLights || !m_reverseLightsLit)
        LogOnce(kNoLights, "a light (stoplights, stoplights2, backlights, backlights2) is missing; it is skipped");
}

// The plain and lit models are switched opposite to each other, so exactly one of a present pair
// is visible.
void CPCar::ShowPair(CPGameObject* plain, CPGameObject* lit, bool litOn)
{
    if (plain)
        plain->SetVisible(!litOn);
    if (lit)
        lit->SetVisible(litOn);
}
