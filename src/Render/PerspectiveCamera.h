#pragma once
// Cameras that render layers draw with. A CPBaseCamera is a bare view and projection (the 2D screen camera);
// a CPPerspectiveCamera derives both, with six frustum planes, from an eye, a target and a field of view.

#include "Core/Math.h"
#include "Core/Object.h"

class CPBaseCamera : public IPObject {
public:
    CPBaseCamera() = default;
    ~CPBaseCamera() override;

    void SetViewMatrix(const Matrix& view) { m_view = view; }

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPBaseCamera"; }

    // Render layers draw with the first two; the rest serve wider-angle effects and the sky.
    Matrix m_view = MatrixIdentity();
    Matrix m_projection = MatrixIdentity();
    Matrix m_wideProjection = MatrixIdentity();
    Matrix m_secondView = MatrixIdentity();
    Matrix m_secondViewInverse = MatrixIdentity();
};

/// Called from every camera's destructor so that holders of plain references (render layers) can drop it.
/// Filled by InstallRenderServices (Render/RenderInstaller.h); tests assign recorders.
using CameraDestroyedHook = void (*)(CPBaseCamera* camera);
void SetCameraDestroyedHook(CameraDestroyedHook hook);

class CPPerspectiveCamera : public CPBaseCamera {
public:
    ~CPPerspectiveCamera() override;

    /// Rebuilds whatever the dirty flags mark, then the products, inverses and frustum planes.
    void UpdateMatrices();
    /// False when all eight corners of the box lie on the outer side of one frustum plane. Boxes just outside
    /// near a frustum edge may pass; nothing visible is ever refused.
    bool IsBoxVisible(Vector3 min, Vector3 max) const;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPPerspectiveCamera"; }

    /// (a, b, c, d) with a*x + b*y + c*z + d > 0 inside: near, far, left, right, bottom, top.
    Vector4 m_planes[6];
    Vector3 m_target;
    Vector3 m_eye;
    Vector3 m_up{0, 0, 1};
    float m_fov = 0;    ///< radians, vertical
    float m_near = 1;
    float m_far = 1000;
    bool m_projectionDirty = false;
    bool m_viewDirty = false;
    Matrix m_viewProjection = MatrixIdentity();
    Matrix m_viewInverse = MatrixIdentity();
    Matrix m_viewProjectionInverse = MatrixIdentity();
    Matrix m_secondViewProjection = MatrixIdentity(); ///< second view x wide projection

private:
    bool m_reportedBadClip = false;
};

/// The main camera of the most recently built chase camera. Sprites, particles and the frame read it; it is
/// cleared when that camera is destroyed, and users take V = P = identity while it is empty.
extern CountedPtr<CPPerspectiveCamera> g_currentCamera;
