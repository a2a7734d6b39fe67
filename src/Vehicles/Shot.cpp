#include "Vehicles/Shot.h"

#include "Base/Log.h"
#include "Core/Timer.h"
#include "Scene/RenderObject.h"

#include <cmath>

CPShot::CPShot(const std::string& shotName) : CPGameObject("CPShot"), m_shotName(shotName)
{
    SetKind(GameObjectKind::Mesh);
    SetStatic(false); // it moves: never part of the renderer's shared static buffers
    ResetRenderObject();
}

CPShot::~CPShot()
{
    SetRenderPart(nullptr);
    delete m_renderObject;
}

CPRenderObject* CPShot::ResetRenderObject()
{
    SetRenderPart(nullptr);
    delete m_renderObject;
    m_renderObject = new CPRenderObject(this);
    SetRenderPart(m_renderObject);
    return m_renderObject;
}

CPGameObject* CPShot::GetOwner() const
{
    return LookupObject<CPGameObject>(m_owner);
}

bool CPShot::SetParams(const std::vector<std::string>& params)
{
    if (params.empty()) {
        LogError("CPShot: \"%s\" has no sound entry\n", m_shotName.c_str());
        return false;
    }
    const std::string& soundEntry = params.back();
    const size_t comma = soundEntry.find(',');
    const std::string name = soundEntry.substr(0, comma);
    const std::string mode = comma == std::string::npos ? std::string() : soundEntry.substr(comma + 1);
    m_soundName = name == "none" ? std::string() : name;
    m_flatSound = !m_soundName.empty() && mode == "2d";
    m_sound = nullptr;
    if (!m_soundName.empty()) {
        if (SoundBufferCache* cache = GetSoundBufferCache())
            m_sound = cache->Load(m_soundName, !m_flatSound, false);
    }
    return true;
}

void CPShot::CopySound(const CPShot& source)
{
    m_soundName = source.m_soundName;
    m_flatSound = source.m_flatSound;
    m_sound = source.m_sound;
}

void CPShot::Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner)
{
    m_speed = speed;
    m_launchPosition = position;
    m_direction = direction;
    m_owner = owner;
    SetPosition(position);
    SetRotation(ShotOrientation(direction));
    if (!m_sound)
        return;
    if (!m_flatSound) {
        if (SoundSystem* sounds = GetSoundSystem())
            sounds->SetSoundPosition(m_sound, position, {0, 0, 0});
    }
    m_sound->frameStamp = static_cast<uint32_t>(g_frameNumber);
    // One sound serves every copy of the shot: a new launch starts it again from its beginning.
    m_sound->Stop();
    m_sound->Rewind();
    m_sound->Play(0, 0);
}

Quaternion ShotOrientation(const Vector3& direction)
{
    const Vector3 d = Vec3Normalize(direction);
    if (d == Vector3{})
        return QuaternionIdentity();
    const Vector3 axis{d.z, 0, -d.x};
    if (Vec3LengthSq(axis) < 0.000001f) // along the Y axis
        return d.y < 0 ? QuaternionIdentity() : Quaternion{0, 0, 1, 0};
    return QuaternionRotationAxis(axis, -std::acos(std::fmin(1.0f, std::fmax(-1.0f, -d.y))));
}
