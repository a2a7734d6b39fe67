#pragma once
// CPShot: a game object launched from a point in a direction that then lives on its own (a projectile, a bolt, a
// burst of sparks). The shot pool keeps one prototype of each named shot and launches clones of it; each kind
// reads its own parameter list, whose last entry is the launch sound ("name,mode").

#include "Core/GameObject.h"
#include "Core/Sound.h"
#include "Script/ScriptHeldMemory.h"

#include <string>
#include <vector>

class CPRenderObject;

class CPShot : public CPGameObject {
public:
    explicit CPShot(const std::string& shotName);
    ~CPShot() override;

    int32_t ObjectSize() const override { return sizeof(*this); }

    /// A new shot of the same kind and parameters, owned by the caller; null for a kind that cannot be copied.
    virtual CPShot* Clone() const = 0;
    /// Whether the shot still runs; asked once per pass of the pool, which may step the shot.
    virtual bool IsAlive() = 0;
    /// The name under which the pool keeps the shot.
    const std::string& GetShotName() const { return m_shotName; }
    /// Reads the sound entry, the last parameter, and loads the sound through the buffer cache as a shared copy
    /// (no cache or a file that cannot be read: a silent shot); false (nothing changed, logged) for an empty list.
    virtual bool SetParams(const std::vector<std::string>& params);
    /// Stores the launch, turns the model's -Y axis onto the direction and starts the sound from its beginning
    /// (placed at the launch point unless it is flat), stamped with the frame number.
    /// The owner is only remembered: it may go before the shot, which then reads it as none.
    virtual void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner);

    const Vector3& GetLaunchPosition() const { return m_launchPosition; }
    const Vector3& GetDirection() const { return m_direction; }
    float GetSpeed() const { return m_speed; }
    /// The launching object while it lives; null for none or once it is gone.
    CPGameObject* GetOwner() const;
    /// The launch sound's name; empty for a silent shot.
    const std::string& GetSoundName() const { return m_soundName; }
    bool IsSoundFlat() const { return m_flatSound; }
    /// The launch sound from the sound cache (shared by the shots of one kind); empty without a sound or cache.
    const CountedPtr<CNSound>& GetSound() const { return m_sound; }
    /// The shot's mesh render object (also its render part).
    CPRenderObject* GetRenderObject() const { return m_renderObject; }
    /// The shot's charge to the account of what the engine holds for scripts: set while a shot a script launched
    /// flies, emptied when the pool takes it back.
    ScriptHeldShare& ScriptHeld() { return m_scriptHeld; }

protected:
    /// Replaces the render object (and render part) with a fresh one that this shot owns.
    CPRenderObject* ResetRenderObject();
    /// A parameter that must be one number within [low, high] (a whole one for the integer form): false, logged
    /// with the shot's name and `what`, for anything else, NaN and numbers past a float's range included.
    bool ReadParam(const std::string& text, const char* what, float low, float high, float& value) const;
    bool ReadParam(const std::string& text, const char* what, int32_t low, int32_t high, int32_t& value) const;

    Vector3 m_launchPosition;
    Vector3 m_direction;

private:
    std::string m_shotName;
    std::string m_soundName;
    bool m_flatSound = false;
    CountedPtr<CNSound> m_sound;
    float m_speed = -1.0f;
    const void* m_owner = nullptr; ///< a handle, checked against the live objects when read
    CPRenderObject* m_renderObject = nullptr; ///< owned
    ScriptHeldShare m_scriptHeld;
};

/// The rotation that turns the model's -Y axis onto `direction`: about (d.z, 0, -d.x) by -acos(-d.y) for the
/// normalised d. Along +Y that axis vanishes, so the shot gets a half turn about Z; a zero direction keeps the
/// identity.
Quaternion ShotOrientation(const Vector3& direction);
