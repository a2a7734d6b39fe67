#pragma once
// The level's chase camera: two perspective cameras that always look the same way (the main one clipped at the
// `distance` setting, the far one at 2000), moved each frame behind the player's car. The level sets the public
// fields and the setters; the update keeps its own smoothed state private. Constructing one makes its main
// camera the current camera.

#include "Core/Math.h"
#include "Core/Object.h"
#include "Render/PerspectiveCamera.h"

class CPCamera : public IPObject {
public:
    CPCamera();
    ~CPCamera() override;
    CPCamera(const CPCamera&) = delete;
    CPCamera& operator=(const CPCamera&) = delete;

    /// One frame of following, by the frame time clamped to 0.1 s; reads the level view when a level exists.
    void Update();

    /// The target distance; the current one jumps there while it is still 0. Marks the camera for update.
    void SetDistance(float distance);
    /// Snaps the heading the view is turned to (radians). Marks the camera for update.
    void SetYaw(float yaw);
    /// Sets the elevation angle, m_elevationAngle (radians), not the smoothed pitch that the update moves towards
    /// m_pitchTarget. Marks the camera for update.
    void SetPitch(float pitch);
    /// The target field of view (degrees), eased towards by the update; while the current one is still 0 it
    /// jumps there at once, and so do both perspective cameras. Marks the camera for update.
    void SetFov(float degrees);
    /// The level's object tree; kept for the level's visibility queries.
    void SetLevelTree(const CountedPtr<IPObject>& tree) { m_levelTree = tree; }

    /// Puts the main or the far camera on a render layer (a race uses 16 and 120); nothing without a renderer.
    void ActivateMainCamera(int32_t layer);
    void ActivateFarCamera(int32_t layer);

    CountedPtr<CPPerspectiveCamera> GetMainCamera() const { return m_mainCamera; }
    CountedPtr<CPPerspectiveCamera> GetFarCamera() const { return m_farCamera; }

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPCamera"; }

    // What the update follows and has reached, read-only outside it.
    float CurrentDistance() const { return m_currentDistance; }
    float CurrentFov() const { return m_currentFov; }
    float SmoothedHeading() const { return m_smoothedHeading; }
    float ShakeAmplitude() const { return m_shakeAmplitude; }
    float SmoothedAmplitude() const { return m_smoothedAmplitude; }
    float PreviousSpeed() const { return m_previousSpeed; }

    // Set by the level (distances in world units, angles in radians, fields of view in degrees); the update reads
    // them.
    float m_targetDistance = 0;
    /// Recomputed by the update from the level view while one exists; as set otherwise.
    float m_headingTarget = -1.5707964f;
    float m_referenceHeading = 0;
    float m_elevationAngle = 0;
    bool m_needsUpdate = true;
    float m_targetFov = 0;
    Vector3 m_lookAt;
    bool m_fixedView = false; ///< eye, target and up are given outright (the view from the car's own axes)
    Vector3 m_fixedTarget;
    Vector3 m_fixedEye;
    Vector3 m_fixedUp;
    float m_elevationDivisor = 0; ///< 0 leaves the shake out of the elevation
    float m_distanceDivisor = 0;  ///< 0 leaves speed and shake out of the distance
    float m_speed = 0; ///< units per second
    float m_pitchTarget = 0;
    // Stored by the level; the update does not read them.
    float m_tilt = 0;
    float m_carSpeed = 0;
    float m_heightReference = 0;
    Vector3 m_position; ///< the holder's own position, set by the scripts

private:
    friend class CameraTestAccess; // the tests start the update from a chosen shake state

    // The update's own state, moved each frame towards what the level set.
    float m_currentDistance = 0;
    float m_currentFov = 0;
    float m_smoothedHeading = 0;
    float m_pitch = 0;
    Vector3 m_shakeTarget;
    Vector3 m_shakeOffset;
    float m_shakeAmplitude = 0;
    float m_smoothedAmplitude = 0;
    float m_previousSpeed = 0;

    CountedPtr<CPPerspectiveCamera> m_mainCamera;
    CountedPtr<CPPerspectiveCamera> m_farCamera;
    CountedPtr<IPObject> m_levelTree;
};
