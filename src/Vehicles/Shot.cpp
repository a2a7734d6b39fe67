/*
 * Base of every launched shot. The constructor builds the shot's own mesh render object. SetParams
 * turns the trailing sound entry into a cached sound, and Launch stores the launch state, turns
 * the model toward the direction and restarts that sound. The ReadParam overloads let each kind
 * check its numeric fields and log a refusal with the shot's name. ShotOrientation supplies the
 * rotation that Launch applies.
 */
#include "Vehicles/Shot.h"

#include "Base/Log.h"
#include "Core/TextNumbers.h"
#include "Core/Timer.h"
#include "Scene/RenderObject.h"

#include <cmath>
#include <optional>

CPShot::CPShot(const std::string& shotName) : CPGameObject("CPShot"), m_shotName(shotName)
{
    SetKind(GameObjectKind::Mesh);
    SetStatic(false); // it moves: never part of the renderer's shared static buffers
    // m_renderObject starts null here, so the delete inside ResetRenderObject does nothing on this
    // first call.
    ResetRenderObject();
}

CPShot::~CPShot()
{
    // The render part is cleared before the object it points to is deleted, so the base never
    // holds a freed pointer.
    SetRenderPart(nullptr);
    delete m_renderObject;
}

CPRenderObject* CPShot::ResetRenderObject()
{
    // Same order as the destructor: detach first, then delete, then attach the fresh object.
    SetRenderPart(nullptr);
    delete m_renderObject;
    m_renderObject = new CPRenderObject(this);
    SetRenderPart(m_renderObject);
    return m_renderObject;
}

CPGameObject* CPShot::GetOwner() const
{
    // m_owner is only a handle; the lookup among live objects gives null once the owner is gone.
    return LookupObject<CPGameObject>(m_owner);
}

bool CPShot::SetParams(const std::vector<std::string>& params)
{
    if (params.empty()) {
        LogError("CPShot: \"%s\" has no sound entry\n", m_shotName.c_str());
        return false;
    }
    const std::string& soundEntry = params.back();
    // For "boom,2d", name is "boom" and mode is "2d". For "boom", find gives npos, substr(0, npos)
    // keeps the whole text, and mode stays empty.
    const size_t comma = soundEntry.find(',');
    const std::string name = soundEntry.substr(0, comma);
    const std::string mode = comma == std::string::npos ? std::string() : soundEntry.substr(comma + 1);
    m_soundName = name == "none" ? std::string() : name;
    // A flat sound needs a sound, so "none,2d" leaves m_flatSound false.
    m_flatSound = !m_soundName.empty() && mode == "2d";
    // Cleared first, so a repeated call naming "none", or made without a cache, drops the sound an
    // earlier call loaded.
    m_sound = {};
    if (!m_soundName.empty())
        if (SoundBufferCache* cache = GetSoundBufferCache())
            m_sound = cache->Load(m_soundName, !m_flatSound, false);
    return true;
}

bool CPShot::ReadParam(const std::string& text, const char* what, float low, float high, float& value) const
{
    const std::optional<float> number = WholeTextToFloat(text);
    // The range test is negated rather than written as < low || > high, so NaN, which fails every
    // comparison, is refused too.
    if (!number || !(*number >= low && *number <= high)) {
        LogError("Shots: \"%s\": the %s \"%s\" is not a number within %g..%g\n", Excerpt(m_shotName).c_str(), what,
                 Excerpt(text).c_str(), static_cast<double>(low), static_cast<double>(high));
        return false;
    }
    value = *number;
    return true;
}

bool CPShot::ReadParam(const std::string& text, const char* what, int32_t low, int32_t high, int32_t& value) const
{
    // The text is parsed as a float, so "3.0" reads as 3 while "3.5" fails the trunc test.
    const std::optional<float> number = WholeTextToFloat(text);
    // Both limits are compared as doubles, which hold every int32 exactly.
    if (!number || std::trunc(*number) != *number || !(double(*number) >= low && double(*number) <= high)) {
        LogError("Shots: \"%s\": the %s \"%s\" is not a whole number within %d..%d\n", Excerpt(m_shotName).c_str(),
                 what, Excerpt(text).c_str(), low, high);
        return false;
    }
    // The bounds check above keeps this cast within int32.
    value = static_cast<int32_t>(*number);
    return true;
}

void CPShot::Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner)
{
    m_speed = speed;
    m_launchPosition = position;
    m_direction = direction;
    m_owner = owner;
    SetPosition(position);
    SetRotation(ShotOrientation(direction));
    // A silent shot has nothing more to do after its placement.
    if (!m_sound)
        return;
    if (!m_flatSound)
        if (SoundSystem* sounds = GetSoundSystem())
            sounds->SetSoundPosition(m_sound, position, {0, 0, 0});
    // The sound is shared by every shot of the kind, so stop and rewind cut short a copy still
    // playing and start it again from the beginning.
    m_sound->frameStamp = static_cast<uint32_t>(g_frameNumber);
    m_sound->Stop();
    m_sound->Rewind();
    m_sound->Play(0, 0);
}

Quaternion ShotOrientation(const Vector3& direction)
{
    const Vector3 d = Vec3Normalize(direction);
    // A zero direction normalises to zero and keeps the model as it is.
    if (d == Vector3{})
        return QuaternionIdentity();
    // For d = (1,0,0) the axis is (0,0,-1) and the angle is -acos(0) = -pi/2.
    const Vector3 axis{d.z, 0, -d.x};
    // Straight down, d = (0,-1,0), the model's -Y already points that way, so the identity is
    // kept.
    if (Vec3LengthSq(axis) < 0.000001f) // along the Y axis
        return d.y < 0 ? QuaternionIdentity() : Quaternion{0, 0, 1, 0};
    // The clamp keeps rounding just past ±1 inside acos's domain.
    return QuaternionRotationAxis(axis, -std::acos(std::fmin(1.0f, std::fmax(-1.0f, -d.y))));
}
