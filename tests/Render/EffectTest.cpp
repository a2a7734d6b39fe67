/*
 * Tests EffectManager loading effects from Data/Effects under a temporary game root, on an
 * in-memory device that counts calls and can be made to fail. Effects are cached by name, and a
 * ",shared" suffix yields a separate effect that uses the manager's parameter pool. The shared
 * parameter handles come from the first shared effect. Texture parameters are bound from a texture
 * block. Missing files fall back to simple.fx, and broken ones to error.fx and then to simple.fx.
 * SetUp redirects the path resolver to the temporary folder, writes both fallback files and
 * creates the manager; TearDown undoes these steps in reverse order.
 */
#include "Render/Effect.h"

#include "Base/Log.h"
#include "ImageFixtures.h"
#include "NullDeviceFixture.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/Texture.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

const char* kGlsl = "vertex v\nvoid main() { gl_Position = vec4(0.0); }\nend\n"
                    "fragment f\nvoid main() { fx_Color = vec4(1.0); }\nend\n";

// Builds one technique with a single pass that names sections v and f. The given param lines go
// between the header and the technique.
std::string GlslEffect(const std::string& params)
{
    return "fx 1\n" + params + "technique t\n  pass p\n    vertex v\n    fragment f\n" + kGlsl;
}

/// A game folder with Data\Effects, an effect manager and an in-memory device.
class EffectTest : public NullDeviceFixture {
protected:
    void SetUp() override
    {
        NullDeviceFixture::SetUp();
        // The resolver's root is global, so it is saved here and restored in TearDown.
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
        // The sample's simple.fx declares the five values the frame sets on the shared effect.
        Write("simple.fx", GlslEffect("param shared float4x4 g_mViewInv\nparam shared float4 g_vLight\n"
                                      "param shared float4 g_vLightColor\nparam shared float4 g_vAmbient\n"
                                      "param shared float4 g_vCameraPos\nparam texture tex0\n"));
        // error.fx is a fixed-function pass with one texture parameter, the effect that broken
        // files are replaced by.
        Write("error.fx", "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n");
        m_manager = std::make_unique<EffectManager>();
    }
    void TearDown() override
    {
        // Released before the root is restored and the device fixture is torn down, the reverse of
        // SetUp.
        m_manager.reset();
        GetPathResolver().SetRoot(m_savedRoot);
        NullDeviceFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& text) { m_dir.Write("Data/Effects/" + name, text); }

    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    std::unique_ptr<EffectManager> m_manager;
};

// "holey.fx,shared" is a different cache key from "holey.fx", so two programs are created. Only
// the shared one uses the manager's pool, and its type name carries the full key.
TEST_F(EffectTest, EachNameCompilesOnceAndSharedIsAnotherEffect)
{
    Write("holey.fx", GlslEffect("param shared float4 g_vAmbient\nparam texture tex0\n"));
    CountedPtr<CPEffect> plain = m_manager->GetEffect("holey.fx");
    CountedPtr<CPEffect> shared = m_manager->GetEffect("holey.fx,shared");
    EXPECT_NE(plain.Get(), shared.Get());
    EXPECT_EQ(plain.Get(), m_manager->GetEffect("holey.fx").Get());
    EXPECT_EQ(2u, m_device->CountCalls("CreateProgram"));
    EXPECT_EQ(nullptr, plain->Effect()->Pool());
    EXPECT_EQ(m_manager->Pool(), shared->Effect()->Pool());
    EXPECT_EQ("CPEffect - holey.fx,shared", shared->TypeName());
}

// The shared handles come from the first effect requested with ",shared"; b.fx does not replace
// it. So light stays null even though the frame sets that value on simple.fx.
TEST_F(EffectTest, TheFirstSharedEffectStaysTheSharedOne)
{
    Write("a.fx", GlslEffect("param shared float4 g_vAmbient\nparam shared float4x4 g_mViewInv\n"));
    Write("b.fx", GlslEffect("param shared float4 g_vAmbient\n"));
    m_manager->GetEffect("a.fx");
    EXPECT_EQ(nullptr, m_manager->SharedEffect()) << "not asked for with \"shared\"";
    CountedPtr<CPEffect> a = m_manager->GetEffect("a.fx,shared");
    CountedPtr<CPEffect> b = m_manager->GetEffect("b.fx,shared");
    ASSERT_EQ(a->Effect(), m_manager->SharedEffect());
    EXPECT_NE(nullptr, m_manager->Shared().ambient);
    EXPECT_NE(nullptr, m_manager->Shared().viewInverse);
    EXPECT_EQ(nullptr, m_manager->Shared().light) << "a.fx declares no g_vLight";
}

// Texture handles are gathered as tex0, tex1 and stop at the missing tex2, so tex3 gets no handle
// and stays unbound. SetTextures binds the block's textures in that order.
TEST_F(EffectTest, TextureHandlesStopAtTheFirstGapAndBindInOrder)
{
    Write("tex.fx", GlslEffect("param texture tex0\nparam texture tex1\nparam texture tex3\nparam float time\n"));
    CountedPtr<CPEffect> e = m_manager->GetEffect("tex.fx");
    ASSERT_EQ(2u, e->TextureHandles().size());
    EXPECT_NE(nullptr, e->TimeHandle());

    TextureManager textures;
    for (const char* name : {"a.tga", "b.tga", "c.tga"})
        m_dir.Write(std::string("Data/Textures/") + name,
                    fixtures::Str(fixtures::Tga(2, 2, fixtures::Solid(2, 2, 0xFF112233), 32, false, true)));
    CountedPtr<CPTextureBlock> block = textures.GetTextureBlock({"a.tga", "b.tga", "c.tga"});
    e->SetTextures(*block);
    FxEffect* fx = e->Effect();
    EXPECT_EQ(block->Get(0)->Bindable(), fx->Value(e->TextureHandles()[0])->texture);
    EXPECT_EQ(block->Get(1)->Bindable(), fx->Value(e->TextureHandles()[1])->texture);
    EXPECT_EQ(nullptr, fx->Value(fx->GetParameterByName(nullptr, "tex3"))->texture) << "tex3 is never bound";
    fx->SetTexture(e->TextureHandles()[0], nullptr); // let go of the textures before their manager goes
    fx->SetTexture(e->TextureHandles()[1], nullptr);
}

// A missing name gets simple.fx, compiled once and cached under the asked-for name. The count of 6
// is simple.fx's six parameters.
TEST_F(EffectTest, MissingFilesBecomeSimpleFxCompiledOncePerName)
{
    CountedPtr<CPEffect> a = m_manager->GetEffect("nothere.fx");
    CountedPtr<CPEffect> b = m_manager->GetEffect("nothere.fx");
    EXPECT_EQ(a.Get(), b.Get());
    ASSERT_NE(nullptr, a->Effect());
    EXPECT_EQ(1u, m_device->CountCalls("CreateProgram"));
    EXPECT_EQ("CPEffect - nothere.fx", a->TypeName());
    EXPECT_EQ(1u, a->TextureHandles().size()) << "simple.fx's tex0";
    // A name that leaves the data folder counts as missing.
    m_dir.Write("escape.fx", "fx 1\ntechnique t\n  pass p\n    fixed\n");
    // From Data/Effects, "../../" reaches the temporary root where escape.fx was written; the
    // manager still serves simple.fx for this name.
    EXPECT_EQ(6u, m_manager->GetEffect("../../escape.fx")->Effect()->ParameterCount()) << "simple.fx's, not escape.fx's";
}

// A missing shared file gets simple.fx, which becomes the shared effect in the pool. A value set
// through it is then seen by a later shared effect, since both read the same pool.
TEST_F(EffectTest, AMissingSharedEffectStillSeesThePool)
{
    Write("second.fx", GlslEffect("param shared float4 g_vAmbient\n"));
    CountedPtr<CPEffect> first = m_manager->GetEffect("missing.fx,shared");
    ASSERT_EQ(first->Effect(), m_manager->SharedEffect()) << "simple.fx stands in, with the pool";
    ASSERT_NE(nullptr, m_manager->Shared().ambient);
    CountedPtr<CPEffect> second = m_manager->GetEffect("second.fx,shared");
    m_manager->SharedEffect()->SetVector(m_manager->Shared().ambient, {0.25f, 0.5f, 0.75f, 1});
    const FxValue* seen = second->Effect()->Value(second->Effect()->GetParameterByName(nullptr, "g_vAmbient"));
    EXPECT_EQ(0.75f, seen->floats[2]);
}

// Covers three kinds of breakage: a parse error, an undefined section, and a failed program
// creation. Each must yield an effect named error.fx, log under Render\PEffect with the file name,
// and be cached. Once error.fx is removed, a bad header gets simple.fx's code under the name
// error.fx.
TEST_F(EffectTest, BrokenFilesFallBackToErrorFxThenSimpleFx)
{
    struct Case {
        const char* what;
        std::string text;
        bool failProgram;
    };
    const Case cases[] = {
        {"unknown keyword", "fx 1\nbogus\n", false},
        {"undefined section", "fx 1\ntechnique t\n  pass p\n    vertex v\n    fragment nothere\n", false},
        {"a GLSL error", GlslEffect(""), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "broken" + std::to_string(n++) + ".fx";
        Write(name, c.text);
        LogCapture log;
        if (c.failProgram)
            m_device->FailNext("CreateProgram", 1, D3DXERR_INVALIDDATA);
        CountedPtr<CPEffect> e = m_manager->GetEffect(name);
        ASSERT_NE(nullptr, e->Effect()) << c.what;
        EXPECT_EQ("error.fx", e->Effect()->Name()) << c.what;
        EXPECT_TRUE(log.Contains("Render\\PEffect")) << c.what;
        EXPECT_TRUE(log.Contains(name)) << c.what << ": the reason names the file";
        EXPECT_EQ(e.Get(), m_manager->GetEffect(name).Get()) << c.what;
    }
    // From here on error.fx is missing, so the next broken file falls through to simple.fx.
    std::filesystem::remove(m_dir.Path() / "Data/Effects/error.fx");
    Write("broken9.fx", "fx 2\n");
    EXPECT_EQ("error.fx", m_manager->GetEffect("broken9.fx")->Effect()->Name())
        << "error.fx missing: simple.fx's code under the name error.fx";
    EXPECT_EQ(6u, m_manager->GetEffect("broken9.fx")->Effect()->ParameterCount());
}

} // namespace
