#pragma once
// What the animation and particle tests share: a script that records the commands sent to it, the frame-time
// globals set per test, a file of bytes built field by field, and a particle context that counts its references.

#include "Core/Math.h"
#include "Core/Object.h"
#include "Core/ScriptCommandSink.h"
#include "Core/Timer.h"
#include "scenewriters/AnimationWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace animtest {

/// Stands for a script task: the commands it receives are recorded by the sink of ScriptTestBase.
class Script : public IPRunnable {
public:
    void Update() override {}
    int32_t TaskKind() const override { return 3; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Script"; }
};

/// A particle context that counts how often it is referenced and released.
class Context : public IPObject {
public:
    void AddRef() override
    {
        ++addRefs;
        IPObject::AddRef();
    }
    void Release() override
    {
        ++releases;
        IPObject::Release();
    }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Context"; }
    int addRefs = 0;
    int releases = 0;
};

struct Command {
    IPRunnable* script;
    std::string name;
    std::string params;
    bool operator==(const Command&) const = default;
};

/// Installs a recording command sink and zeroes the timer globals; restores both at the end.
class ScriptTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetScriptCommandSink([this](IPRunnable* script, const std::string& name, const std::string& params) {
            commands.push_back({script, name, params});
        });
        g_frameTime = 0.0f;
        g_totalTime = 0.0;
    }
    void TearDown() override
    {
        SetScriptCommandSink({});
        g_frameTime = 0.0f;
        g_totalTime = 0.0;
    }

    std::vector<Command> commands;
};

/// Little-endian bytes, appended field by field.
class Bytes {
public:
    Bytes& Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_text.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xFF));
        return *this;
    }
    Bytes& Float(float f)
    {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        return Int(bits);
    }
    Bytes& U16(uint16_t v)
    {
        m_text.push_back(static_cast<char>(v & 0xFF));
        m_text.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Bytes& Raw(const std::string& bytes)
    {
        m_text += bytes;
        return *this;
    }
    const std::string& Text() const { return m_text; }
    size_t Size() const { return m_text.size(); }

private:
    std::string m_text;
};

/// A morph frame as the tests describe it: vertex positions and a triangle list.
struct FrameSpec {
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
};

/// A frame's mesh: vertices with the normal (0, 0, 1), specular 0x55667788 and uv (0.25, 0.75).
inline scenewriters::Mesh FrameMesh(const FrameSpec& frame)
{
    scenewriters::Mesh mesh;
    for (Vector3 p : frame.positions)
        mesh.vertices.push_back(scenewriters::VertexBuilder()
                                    .Position(p.x, p.y, p.z)
                                    .Normal(0, 0, 1)
                                    .Diffuse(0x11223344)
                                    .Specular(0x55667788)
                                    .Uv(0.25f, 0.75f));
    mesh.indices = frame.indices;
    return mesh;
}

/// A morph animation record: frame count, frame time in 1/2400 s, then each frame's vertices and indices.
inline Bytes MorphRecord(const std::vector<FrameSpec>& frames, float frameTimeUnits)
{
    scenewriters::MorphAnimationData data;
    data.frameTimeUnits = frameTimeUnits;
    for (const FrameSpec& frame : frames)
        data.frames.push_back(FrameMesh(frame));
    const scenewriters::Bytes written = scenewriters::WriteMorphAnimation(data).bytes;
    return Bytes().Raw(std::string(written.begin(), written.end()));
}

/// n frames of one triangle each, frame k moved k units along x (so each frame can be told apart).
inline std::vector<FrameSpec> TriangleFrames(int n)
{
    std::vector<FrameSpec> frames;
    for (int k = 0; k < n; ++k) {
        const auto x = static_cast<float>(k);
        frames.push_back({{{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {0, 1, 2}});
    }
    return frames;
}

inline bool Near(float a, float b, float tolerance = 1e-4f)
{
    return std::abs(a - b) <= tolerance;
}

inline bool NearVec(Vector3 a, Vector3 b, float tolerance = 1e-4f)
{
    return Near(a.x, b.x, tolerance) && Near(a.y, b.y, tolerance) && Near(a.z, b.z, tolerance);
}

inline bool MatrixNear(const Matrix& a, const Matrix& b, float tolerance = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!Near(a.m[r][c], b.m[r][c], tolerance))
                return false;
    return true;
}

} // namespace animtest
