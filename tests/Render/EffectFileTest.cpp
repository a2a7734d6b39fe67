/*
 * Tests ParseEffectFile on the text effect format. A file starts with an "fx 1" header and may
 * hold param lines with types, semantics and initial numbers. Techniques hold passes, each listing
 * render, stage and sampler states and then either fixed or a named vertex and fragment section.
 * Sections are closed by end. One test checks the parsed result of a full file; the other feeds
 * malformed files and checks both the refusal and that the error text carries the expected reason,
 * including the line number where one is given.
 */
#include "Render/EffectFile.h"

#include <gtest/gtest.h>

namespace {

// Expects the parse to succeed, prints the parser's error text if it fails, and returns whatever
// was read either way.
FxFileDecl Parse(const std::string& text)
{
    FxFileDecl file;
    std::string error;
    EXPECT_TRUE(ParseEffectFile(text.data(), text.size(), file, &error)) << error;
    return file;
}

TEST(EffectFile, ReadsParametersTechniquesPassesAndSections)
{
    const FxFileDecl f = Parse(R"(# a comment before the header

fx 1
param shared float4x4 g_mViewInv : VIEWINVERSE
param float4 g_vTint = 1 0.5 0.25 1   # trailing comment
param bool g_bOn = true
param texture tex0
param texturecube env

technique Best
  pass p0
    ZEnable false
    SrcBlend SrcAlpha
    ColorOp[1] Modulate
    AddressU[2] clamp
    AlphaRef 0x80
    FogEnd 180.5
    vertex main_vs
    fragment main_fs
technique Fallback
  pass only
    fixed

vertex main_vs
#define SCALE 2.0
void main() { gl_Position = fx_Clip(vec4(in_Position.xyz * SCALE, 1.0)); }
end
fragment main_fs
void main() { fx_Color = g_vTint; } # not a comment inside GLSL
end
)");
    ASSERT_EQ(5u, f.params.size());
    EXPECT_TRUE(f.params[0].shared);
    EXPECT_EQ(GfxUniformType::Float4x4, f.params[0].type);
    EXPECT_EQ("VIEWINVERSE", f.params[0].semantic);
    EXPECT_EQ((std::vector<float>{1, 0.5f, 0.25f, 1}), f.params[1].initial);
    // The bool value true is stored as the single float 1.
    EXPECT_EQ((std::vector<float>{1}), f.params[2].initial);
    EXPECT_EQ(GfxUniformType::TextureCube, f.params[4].type);

    ASSERT_EQ(2u, f.techniques.size());
    const FxPassDecl& p = f.techniques[0].passes[0];
    ASSERT_EQ(6u, p.states.size());
    EXPECT_EQ(D3DRS_ZENABLE, p.states[0].id);
    // The value false is stored as 0, the hex 0x80 becomes 128, and a float state such as FogEnd
    // is stored as its raw bits through GfxFloatBits.
    EXPECT_EQ(0u, p.states[0].value);
    EXPECT_EQ(D3DBLEND_SRCALPHA, p.states[1].value);
    EXPECT_EQ(GfxStateKind::Stage, p.states[2].kind);
    // A bracketed index on a stage state such as ColorOp gives a Stage entry with that index; an
    // index on AddressU gives a Sampler entry.
    EXPECT_EQ(1u, p.states[2].index);
    EXPECT_EQ(GfxStateKind::Sampler, p.states[3].kind);
    EXPECT_EQ(D3DTADDRESS_CLAMP, p.states[3].value);
    EXPECT_EQ(128u, p.states[4].value);
    EXPECT_EQ(GfxFloatBits(180.5f), p.states[5].value);
    EXPECT_EQ("main_vs", p.vertex);
    EXPECT_TRUE(f.techniques[1].passes[0].fixed);
    // Section bodies keep lines starting with # and trailing # text verbatim; comments are
    // stripped only outside sections.
    EXPECT_NE(std::string::npos, f.vertexSections.at("main_vs").find("#define SCALE 2.0"));
    EXPECT_NE(std::string::npos, f.fragmentSections.at("main_fs").find("# not a comment inside GLSL"));
}

TEST(EffectFile, MalformedFilesAreRefusedWithTheirLine)
{
    const std::string tech = "technique t\n  pass p\n";
    const std::string sections = "vertex v\nvoid main() {}\nend\nfragment f\nvoid main() {}\nend\n";
    // Each generated file is one over its limit: 65 params, 9 techniques, or 9 passes in one
    // technique.
    std::string manyParams = "fx 1\n", manyTechniques = "fx 1\n", manyPasses = "fx 1\ntechnique t\n";
    for (int i = 0; i < 65; ++i)
        manyParams += "param float p" + std::to_string(i) + "\n";
    for (int i = 0; i < 9; ++i)
        manyTechniques += "technique t" + std::to_string(i) + "\n  pass p\n    fixed\n";
    for (int i = 0; i < 9; ++i)
        manyPasses += "  pass p" + std::to_string(i) + "\n    fixed\n";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no header", "param float a\n", "line 1: the file does not start"},
        {"empty", "", "does not start"},
        {"unknown keyword", "fx 1\nparmeter float a\n", "line 2: unknown keyword"},
        {"unknown type", "fx 1\nparam double a\n", "unknown type"},
        {"unknown state", "fx 1\n" + tech + "    ZEnabled false\n", "line 4: unknown keyword or state"},
        {"unknown value", "fx 1\n" + tech + "    SrcBlend Whatever\n", "is not a value of SrcBlend"},
        {"render state with an index", "fx 1\n" + tech + "    ZEnable[1] true\n", "takes no index"},
        {"index out of range", "fx 1\n" + tech + "    ColorOp[8] Modulate\n", "bad index"},
        {"duplicate param", "fx 1\nparam float a\nparam float4 a\n", "declared twice"},
        {"duplicate technique", "fx 1\n" + tech + "    fixed\n" + tech + "    fixed\n", "declared twice"},
        {"duplicate pass", "fx 1\n" + tech + "    fixed\n  pass p\n    fixed\n", "declared twice"},
        {"duplicate section", "fx 1\n" + sections + "vertex v\nend\n", "defined twice"},
        {"unterminated section", "fx 1\nvertex v\nvoid main() {}\n", "has no \"end\""},
        {"undefined section", "fx 1\n" + tech + "    vertex nothere\n    fragment f\n" + sections,
         "vertex section \"nothere\" is not defined"},
        {"fixed with GLSL", "fx 1\n" + tech + "    fixed\n    vertex v\n    fragment f\n" + sections,
         "is fixed and names GLSL"},
        {"vertex without fragment", "fx 1\n" + tech + "    vertex v\n" + sections, "needs a vertex and a fragment"},
        {"NUL byte", std::string("fx 1\nparam float a\0\n", 19), "NUL byte"},
        {"over 64 KiB", "fx 1\n# " + std::string(70000, 'x') + "\n", "larger than 64 KiB"},
        {"over 64 params", manyParams, "more than 64 params"},
        {"over 8 techniques", manyTechniques, "more than 8 techniques"},
        {"over 8 passes", manyPasses, "more than 8 passes"},
        {"wrong count of initial numbers", "fx 1\nparam float4 a = 1 2 3\n", "needs 4 numbers"},
        {"not a number", "fx 1\nparam float a = 1x\n", "is not a number"},
        {"texture with a value", "fx 1\nparam texture t = 1\n", "no initial value"},
        {"reserved prefix", "fx 1\nparam float fx_World\n", "not a parameter name"},
        {"pass outside a technique", "fx 1\npass p\n", "pass outside a technique"},
        {"technique without passes", "fx 1\ntechnique t\n", "has no pass"},
    };
    for (const Case& c : cases) {
        FxFileDecl file;
        std::string error;
        // Each case must be refused, and the error must contain its reason fragment.
        EXPECT_FALSE(ParseEffectFile(c.text.data(), c.text.size(), file, &error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
    }
}

} // namespace
