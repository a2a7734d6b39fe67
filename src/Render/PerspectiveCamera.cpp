#include "Render/PerspectiveCamera.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"

CountedPtr<CPPerspectiveCamera> g_currentCamera;

namespace {

CameraDestroyedHook g_cameraDestroyedHook = nullptr;

// A zero field of view (the chase camera's fixed view starts with one) would make the projection infinite, and
// one of half a turn or more folds it inside out.
constexpr float kMinFov = 0.001f;
constexpr float kMaxFov = 3.1f;

float UsableFov(float fov)
{
    if (!(fov > kMinFov)) // NaN too
        return kMinFov;
    return fov < kMaxFov ? fov : kMaxFov;
}

// Corner i of the clip-space box: x from bit 0, y from bit 1, depth from bit 2.
Vector3 ClipCorner(int i) { return {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f}; }

// Corner triples whose normal (p1 - p0) x (p2 - p0) points into the box: near, far, left, right, bottom, top.
constexpr int kPlaneCorners[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 2, 4}, {1, 5, 3}, {0, 4, 1}, {2, 3, 6}};

} // namespace

void SetCameraDestroyedHook(CameraDestroyedHook hook) { g_cameraDestroyedHook = hook; }

CPBaseCamera::~CPBaseCamera()
{
    if (g_cameraDestroyedHook)
        g_cameraDestroyedHook(this);
}

CPPerspectiveCamera::~CPPerspectiveCamera()
{
    if (g_currentCamera.Get() == this)
        g_currentCamera = nullptr;
}

void CPPerspectiveCamera::UpdateMatrices()
{
    bool rebuilt = false;
    if (m_viewDirty) {
        m_view = MatrixLookAtLH(m_eye, m_target, m_up);
        MatrixInverse(m_viewInverse, m_view);
        m_secondView = m_view;
        m_secondViewInverse = m_viewInverse;
        m_viewDirty = false;
        rebuilt = true;
    }
    if (m_projectionDirty) {
        float zNear = m_near > 0 ? m_near : 1.0f;
        float zFar = m_far > zNear ? m_far : zNear + 1.0f;
        float aspect = 4.0f / 3.0f;
        if (Config::screenWidth > 0 && Config::screenHeight > 0)
            aspect = float(Config::screenWidth) / float(Config::screenHeight);
        bool badClip = zNear != m_near || zFar != m_far;
        bool badScreen = Config::screenWidth <= 0 || Config::screenHeight <= 0;
        if ((badClip || badScreen) && !m_reportedBadClip) {
            LogError("Camera: unusable clip range %g..%g or screen %dx%d; drawing with %g..%g and aspect %g\n",
                     m_near, m_far, Config::screenWidth, Config::screenHeight, zNear, zFar, aspect);
            m_reportedBadClip = true;
        }
        float fov = UsableFov(m_fov);
        m_projection = MatrixPerspectiveFovLH(fov, aspect, zNear, zFar);
        float wideFar = 1000.0f > zNear ? 1000.0f : zNear + 1.0f;
        m_wideProjection = MatrixPerspectiveFovLH(UsableFov(2 * fov), aspect, zNear, wideFar);
        m_projectionDirty = false;
        rebuilt = true;
    }
    if (!rebuilt)
        return;

    m_viewProjection = m_view * m_projection;
    m_secondViewProjection = m_secondView * m_wideProjection;
    MatrixInverse(m_viewProjectionInverse, m_viewProjection);

    Vector3 corners[8];
    Vector3 centre;
    for (int i = 0; i < 8; ++i) {
        corners[i] = Vec3TransformCoord(ClipCorner(i), m_viewProjectionInverse);
        centre += corners[i] * 0.125f;
    }
    for (int p = 0; p < 6; ++p) {
        Vector3 p0 = corners[kPlaneCorners[p][0]];
        Vector3 n = Vec3Cross(corners[kPlaneCorners[p][1]] - p0, corners[kPlaneCorners[p][2]] - p0);
        float d = -Vec3Dot(n, p0);
        // The triples face inwards for every view and projection built here; a mirrored matrix set from
        // outside would turn them, and a plane facing out would cull everything.
        if (Vec3Dot(n, centre) + d < 0) {
            n = -n;
            d = -d;
        }
        m_planes[p] = {n.x, n.y, n.z, d};
    }
}

bool CPPerspectiveCamera::IsBoxVisible(Vector3 min, Vector3 max) const
{
    for (const Vector4& plane : m_planes) {
        // The corner farthest along the normal is in front whenever any corner is.
        float x = plane.x >= 0 ? max.x : min.x;
        float y = plane.y >= 0 ? max.y : min.y;
        float z = plane.z >= 0 ? max.z : min.z;
        if (!(plane.x * x + plane.y * y + plane.z * z + plane.w > 0))
            return false;
    }
    return true;
}
