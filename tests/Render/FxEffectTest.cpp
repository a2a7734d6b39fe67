/*
 * Tests the effect class on the in-memory device: building effects from text, the Begin,
 * BeginPass, EndPass and End sequence with its state saving, parameter commits, parameters shared
 * through a pool, and technique choice. Make records each effect it creates so TearDown can
 * release it. The device's call log lets the tests check which constants and notifications an
 * effect sent. The device's failure injection lets them check how an effect copes when building a
 * program fails.
 */
#include "Render/FxEffect.h"

#include "NullDeviceFixture.h"

#include <gtest/gtest.h>

namespace {

// Vertex and fragment programs named v and f, which the passes' vertex and fragment lines refer
// to; each test appends them after its technique text.
const char* kGlsl = "vertex v\nvoid main() { gl_Position = vec4(0.0); }\nend\n"
                    "fragment f\nvoid main() { fx_Color = vec4(1.0); }\nend\n";

class FxEffectTest : public NullDeviceFixture {
protected:
    // Effects are released before the pool whose shared parameters they may use, and both before
    // the base fixture's teardown runs.
    void TearDown() override
    {
        for (FxEffect* e : m_effects)
            e->Release();
        if (m_pool)
            m_pool->Release();
        NullDeviceFixture::TearDown();
    }
    // Uses EXPECT rather than ASSERT so a failed build reports the parser's errors and hands back
    // null; only effects that were built are recorded for release.
    FxEffect* Make(const std::string& text, FxEffectPool* pool = nullptr, const std::string& name = "test.fx")
    {
        FxEffect* e = nullptr;
        std::string errors;
        EXPECT_EQ(D3D_OK, FxEffect::Create(m_device, text.data(), text.size(), pool, name, &e, &errors)) << errors;
        if (e)
            m_effects.push_back(e);
        return e;
    }
    // Reads the device's current render state, so a test can see what a pass set or what End
    // restored.
    DWORD Rs(D3DRENDERSTATETYPE s) { return m_device->RenderState(s); }

    std::vector<FxEffect*> m_effects;
    FxEffectPool* m_pool = nullptr;
};

// Pass a sets ColorOp to SelectArg1 at stage 0, yet after End it reads Modulate, the value it held
// before Begin. Texture stage 0 ends unbound because tex0 was never set.
TEST_F(FxEffectTest, BeginSavesTheStatesItsPassesSetAndEndRestoresThem)
{
    FxEffect* e = Make(std::string("fx 1\nparam texture tex0\nparam texture tex1\n"
                                   "technique t\n  pass a\n    ZEnable false\n    CullMode None\n"
                                   "    AddressU[0] Clamp\n    ColorOp[0] SelectArg1\n    vertex v\n    fragment f\n"
                                   "  pass b\n    ZEnable true\n    SrcBlend One\n    fixed\n") +
                       kGlsl);
    ASSERT_TRUE(e);
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    GfxTexture *mine = nullptr, *theirs = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mine));
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &theirs));
    m_device->SetTexture(1, theirs);
    e->SetTexture("tex1", mine);

    UINT passes = 0;
    ASSERT_EQ(D3D_OK, e->Begin(&passes, 0));
    EXPECT_EQ(2u, passes);
    ASSERT_EQ(D3D_OK, e->BeginPass(0));
    EXPECT_EQ(0u, Rs(D3DRS_ZENABLE));
    EXPECT_EQ(D3DCULL_NONE, Rs(D3DRS_CULLMODE));
    EXPECT_EQ(D3DTADDRESS_CLAMP, m_device->SamplerState(0, D3DSAMP_ADDRESSU));
    // tex1 is the second texture declared, so it takes stage 1 and replaces the texture the test
    // bound there.
    EXPECT_EQ(mine, m_device->BoundTexture(1)) << "texture parameters bind to stages in declaration order";
    EXPECT_NE(nullptr, m_device->CurrentProgram());
    e->EndPass();
    ASSERT_EQ(D3D_OK, e->BeginPass(1));
    EXPECT_EQ(nullptr, m_device->CurrentProgram()) << "a fixed pass draws with the built-in program";
    EXPECT_EQ(D3DBLEND_ONE, Rs(D3DRS_SRCBLEND));
    e->EndPass();
    ASSERT_EQ(D3D_OK, e->End());

    EXPECT_EQ(1u, Rs(D3DRS_ZENABLE));
    EXPECT_EQ(D3DCULL_CCW, Rs(D3DRS_CULLMODE));
    EXPECT_EQ(D3DBLEND_SRCALPHA, Rs(D3DRS_SRCBLEND));
    EXPECT_EQ(D3DTADDRESS_WRAP, m_device->SamplerState(0, D3DSAMP_ADDRESSU));
    EXPECT_EQ(D3DTOP_MODULATE, m_device->StageState(0, D3DTSS_COLOROP));
    EXPECT_EQ(theirs, m_device->BoundTexture(1));
    EXPECT_EQ(nullptr, m_device->BoundTexture(0));

    // Without saving, the pass's states stay.
    ASSERT_EQ(D3D_OK, e->Begin(&passes, D3DXFX_DONOTSAVESTATE));
    e->BeginPass(0);
    e->EndPass();
    e->End();
    EXPECT_EQ(0u, Rs(D3DRS_ZENABLE));
    // The unsaved pass left stage 1 holding mine, so the stage is cleared before both textures are
    // released.
    m_device->SetTexture(1, nullptr);
    mine->Release();
    theirs->Release();
}

// The effect has one pass, so pass index 1 is out of range. BeginPass is also refused while a pass
// is already open, and Begin is refused while the effect has already begun.
TEST_F(FxEffectTest, CallsOutOfOrderAreRefused)
{
    FxEffect* e = Make("fx 1\ntechnique t\n  pass p\n    fixed\n");
    UINT passes = 0;
    EXPECT_EQ(D3DERR_INVALIDCALL, e->BeginPass(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, e->CommitChanges());
    EXPECT_EQ(D3DERR_INVALIDCALL, e->EndPass());
    EXPECT_EQ(D3DERR_INVALIDCALL, e->End());
    ASSERT_EQ(D3D_OK, e->Begin(&passes, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, e->Begin(&passes, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, e->BeginPass(1));
    ASSERT_EQ(D3D_OK, e->BeginPass(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, e->BeginPass(0));
    EXPECT_EQ(D3D_OK, e->EndPass());
    EXPECT_EQ(D3D_OK, e->End());
}

// Setting an undeclared name or a null handle returns D3D_OK and changes nothing, while setting a
// declared parameter with the wrong type is refused.
TEST_F(FxEffectTest, CommitChangesSendsOnlyWhatChangedAndUndeclaredNamesAreNoOps)
{
    FxEffect* e = Make(std::string("fx 1\nparam float4x4 g_mWorld\nparam float4 g_vColor = 1 0 0 1\nparam int g_n\n"
                                   "technique t\n  pass p\n    vertex v\n    fragment f\n") +
                       kGlsl);
    UINT passes;
    e->Begin(&passes, 0);
    m_device->ClearCalls();
    e->BeginPass(0);
    // The three constants are g_mWorld, g_vColor and g_n, each declared and each used by the
    // pass's programs.
    EXPECT_EQ(3u, m_device->CountCalls("SetProgramConstant")) << "everything at the first BeginPass";
    EXPECT_TRUE(m_device->HasCall("SetProgramConstant", "g_vColor=1 0 0 1"));

    m_device->ClearCalls();
    e->SetMatrix("g_mWorld", MatrixTranslation(1, 2, 3));
    EXPECT_EQ(D3D_OK, e->SetMatrix("g_mNotThere", MatrixIdentity()));
    EXPECT_EQ(D3D_OK, e->SetVector(FxHandle(nullptr), Vector4{1, 1, 1, 1}));
    EXPECT_EQ(D3DERR_INVALIDCALL, e->SetMatrix("g_vColor", MatrixIdentity())) << "not a matrix";
    e->CommitChanges();
    EXPECT_EQ(1u, m_device->CountCalls("SetProgramConstant"));
    // The translation (1, 2, 3) appears in the matrix's last row, giving 1 0 0 0 0 1 0 0 0 0 1 0 1
    // 2 3 1.
    EXPECT_TRUE(m_device->HasCall("SetProgramConstant", "g_mWorld=1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1"));
    EXPECT_TRUE(m_device->HasCall("SetMatrix", "test.fx g_mWorld=1 0 0 0"));
    EXPECT_FALSE(m_device->HasCall("SetMatrix", "g_mNotThere"));
    EXPECT_TRUE(m_device->HasCall("CommitChanges"));
    // The call log was not cleared, so the count staying at 1 shows this commit sent nothing new.
    e->CommitChanges();
    EXPECT_EQ(1u, m_device->CountCalls("SetProgramConstant")) << "nothing changed since";
    e->EndPass();
    e->End();
    EXPECT_TRUE(m_device->HasCall("EndPass", "test.fx"));
    EXPECT_TRUE(m_device->HasCall("End", "test.fx"));
}

// a and b share the pool, so a value set through a is read back through b. c has no pool and keeps
// its declared default of 0.1. Declaring the shared name again with another type is refused.
TEST_F(FxEffectTest, SharedParametersLiveOnceInThePool)
{
    m_pool = FxEffectPool::Create();
    const std::string text = std::string("fx 1\nparam shared float4 g_vAmbient = 0.1 0.2 0.3 1\n"
                                         "technique t\n  pass p\n    vertex v\n    fragment f\n") +
                             kGlsl;
    FxEffect* a = Make(text, m_pool, "a.fx");
    FxEffect* b = Make(text, m_pool, "b.fx");
    FxEffect* c = Make(text, nullptr, "c.fx");
    a->SetVector("g_vAmbient", {0.5f, 0.25f, 1, 1});
    const FxValue* seenByB = b->Value(b->GetParameterByName(nullptr, "g_vAmbient"));
    const FxValue* seenByC = c->Value(c->GetParameterByName(nullptr, "g_vAmbient"));
    EXPECT_EQ(0.5f, seenByB->floats[0]);
    EXPECT_EQ(0.1f, seenByC->floats[0]) << "an effect without the pool keeps its own value";

    UINT passes;
    b->Begin(&passes, 0);
    b->BeginPass(0);
    EXPECT_TRUE(m_device->HasCall("SetProgramConstant", "g_vAmbient=0.5 0.25 1 1"));
    b->EndPass();
    b->End();

    FxEffect* clash = nullptr;
    const std::string other = "fx 1\nparam shared float g_vAmbient\ntechnique t\n  pass p\n    fixed\n";
    std::string errors;
    EXPECT_EQ(D3DXERR_INVALIDDATA,
              FxEffect::Create(m_device, other.data(), other.size(), m_pool, "clash.fx", &clash, &errors));
    EXPECT_NE(std::string::npos, errors.find("another type"));
}

TEST_F(FxEffectTest, TheFirstTechniqueWhosePassesAllBuildIsChosen)
{
    const std::string text = std::string("fx 1\ntechnique fancy\n  pass p\n    vertex v\n    fragment f\n"
                                         "technique plain\n  pass p\n    fixed\n") +
                             kGlsl;
    // The first program build fails, so technique fancy is invalid and technique plain is chosen.
    // Plain is the last technique, so no valid technique follows it.
    m_device->FailNext("CreateProgram", 1, D3DXERR_INVALIDDATA);
    FxEffect* e = Make(text);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetTechniqueByName("plain"), e->GetCurrentTechnique());
    FxHandle next = nullptr;
    EXPECT_EQ(E_FAIL, e->FindNextValidTechnique(e->GetTechniqueByName("plain"), &next));

    const std::string onlyGlsl = std::string("fx 1\ntechnique t\n  pass p\n    vertex v\n    fragment f\n") + kGlsl;
    // With the only technique's program failing, creation fails with INVALIDDATA, leaves the
    // output null and gives the reason in the errors.
    m_device->FailNext("CreateProgram", 1, D3DXERR_INVALIDDATA);
    FxEffect* none = nullptr;
    std::string errors;
    EXPECT_EQ(D3DXERR_INVALIDDATA,
              FxEffect::Create(m_device, onlyGlsl.data(), onlyGlsl.size(), nullptr, "x.fx", &none, &errors));
    EXPECT_EQ(nullptr, none);
    EXPECT_NE(std::string::npos, errors.find("no technique is valid")) << errors;
}

} // namespace
