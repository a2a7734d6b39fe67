#include "Render/PostEffects.h"

#include "Base/Log.h"
#include "FrameFixture.h"
#include "Render/DeviceResourceListener.h"
#include "Render/FxEffect.h"
#include "Render/ImageLoader.h"
#include "Render/LevelView.h"
#include "Render/TgaWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

class VelocityLevel : public LevelView {
public:
    Vector3 CarDirection() const override { return {1, 0, 0}; }
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return 0; }
    float PlayerSteering() const override { return 0; }
    Vector3 PlayerVelocity() const override { return m_velocity; }
    Vector3 m_velocity{0, 0, 0};
};

/// Two texture parameters around a float one, so that only the textures are collected, in order.
const char* kBloomEffect = "fx 1\nparam texture src\nparam float k\nparam texture glow\ntechnique t\n"
                           "  pass p0\n    fixed\n";
const char* kBlurEffect = "fx 1\nparam texture tex0\nparam texture tex1\nparam float SpeedRatio\nparam int Forward\n"
                          "technique t\n  pass p0\n    fixed\n";

std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

class PostEffectsTest : public FrameFixture {
protected:
    void TearDown() override
    {
        SetLevelView(nullptr);
        FrameFixture::TearDown();
    }
    void WriteEffects(bool blur = true)
    {
        m_dir.Write("Data/Effects/bloom.fx", kBloomEffect);
        m_dir.Write("Data/Effects/bloom2.fx", kBloomEffect);
        if (blur)
            m_dir.Write("Data/Effects/blur.fx", kBlurEffect);
        const uint8_t pixels[4 * 4] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::vector<uint8_t> tga = EncodeTga(2, 2, pixels);
        m_dir.Write("Data/Textures/blurmask_2.tga", std::string(tga.begin(), tga.end()));
    }
    /// Starts the renderer and puts in post effects the test can reach, made on its device.
    PostEffects* StartWithEffects()
    {
        Start();
        auto effects = std::make_unique<PostEffects>();
        PostEffects* raw = effects.get();
        m_render->SetPostEffects(std::move(effects));
        EXPECT_EQ(S_OK, raw->Create(m_device));
        return raw;
    }
    /// Both passes in one scene, the player moving so that the speed blur draws.
    void RunBothPasses(PostEffects& post)
    {
        VelocityLevel level;
        level.m_velocity = {12.5f, 0, 0};
        SetLevelView(&level);
        m_device->BeginScene();
        post.SpeedBlur();
        post.Bloom();
        m_device->EndScene();
        SetLevelView(nullptr);
    }
    /// The pass's calls as words, objects by name: what the passes' order is checked against.
    std::string Sequence(const PostEffects& post) const
    {
        std::map<std::string, std::string> names = {
            {Pointer(post.BackBuffer()), "back"},     {Pointer(post.DepthSurface()), "depth"},
            {Pointer(post.SmallSurface()), "small"},  {Pointer(post.CopySurface()), "copy"},
            {Pointer(post.ScreenSurfaceA()), "A"},    {Pointer(post.ScreenSurfaceB()), "B"},
            {Pointer(post.SmallTarget()), "small"},   {Pointer(post.CopyTarget()), "copy"},
            {Pointer(post.ScreenTargetA()), "A"},     {Pointer(post.ScreenTargetB()), "B"},
            {Pointer(post.BlurMask()), "mask"},       {Pointer(post.ScreenMaskTarget()), "screenmask"},
            {Pointer(post.ScreenMaskSurface()), "screenmask"}, {Pointer(nullptr), "null"}};
        // Targets not made yet are null, which keeps its own name.
        for (auto it = names.begin(); it != names.end();)
            it = it->first == Pointer(nullptr) ? names.erase(it) : std::next(it);
        names[Pointer(nullptr)] = "null";
        auto name = [&](const std::string& p) {
            auto it = names.find(p);
            return it == names.end() ? "?" + p : it->second;
        };
        std::string out;
        auto word = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
        bool inEffect = false; // the effect binds and restores its own stages; only the pass's own binds count
        for (const GfxCall& c : m_device->Calls()) {
            const bool deviceCall = !c.args.empty() && std::isdigit(static_cast<unsigned char>(c.args[0]));
            if (c.name == "Begin" || c.name == "End")
                inEffect = c.name == "Begin";
            if (c.name == "StretchRect") {
                char a[32], b[32];
                unsigned filter = 0;
                if (std::sscanf(c.args.c_str(), "%31[^,], %31[^,], %u", a, b, &filter) == 3)
                    word("copy(" + name(a) + ">" + name(b) + (filter == D3DTEXF_LINEAR ? ",linear)" : ")"));
            } else if (c.name == "SetRenderTarget") {
                word("target=" + name(c.args.substr(c.args.find(", ") + 2)));
            } else if (c.name == "SetDepthStencilSurface") {
                word("depth=" + name(c.args));
            } else if (c.name == "SetTexture" && deviceCall) {
                // A null bind is the effect's End putting back what was there before it.
                if (!inEffect && c.args.rfind("0, ", 0) == 0 && name(c.args.substr(3)) != "null")
                    word("stage0=" + name(c.args.substr(3)));
            } else if (c.name == "SetRenderState" && c.args.rfind("BLENDOP", 0) != 0 &&
                       (c.args.find("BLEND") != std::string::npos)) {
                word(c.args);
            } else if (c.name == "DrawPrimitiveUP") {
                word("quad");
            } else if (c.name == "Begin") {
                word("begin:" + c.args.substr(0, c.args.find(' ')));
            } else if (c.name == "SetTexture" || c.name == "SetFloat" || c.name == "SetInt") {
                // "effect param=value"
                const std::string pv = c.args.substr(c.args.find(' ') + 1);
                const size_t eq = pv.find('=');
                const std::string value = pv.substr(eq + 1);
                word(pv.substr(0, eq) + "=" + (c.name == "SetTexture" ? name(value) : value));
            }
        }
        return out;
    }
};

TEST_F(PostEffectsTest, SpeedRatioFollowsThePlayersSpeedClampedToOne)
{
    EXPECT_EQ(0.0f, PostEffects::SpeedRatio()); // no level
    VelocityLevel level;
    SetLevelView(&level);
    const struct {
        Vector3 velocity;
        float ratio;
    } cases[] = {{{12.5f, 0, 0}, 0.5f}, {{0, 100, 0}, 1.0f}, {{0, 0, 0}, 0.0f}, {{3, 4, 0}, 0.2f},
                 {{NAN, 0, 0}, 0.0f}};
    for (const auto& c : cases) {
        level.m_velocity = c.velocity;
        EXPECT_NEAR(c.ratio, PostEffects::SpeedRatio(), 1e-6f) << c.velocity.x << " " << c.velocity.y;
    }
}

TEST_F(PostEffectsTest, TheBlurSettingAtCreationDecidesOnTheMaskAndTheBlurEffect)
{
    WriteEffects();
    Config::blur = 0;
    PostEffects* post = StartWithEffects();
    EXPECT_TRUE(post->BloomEffect());
    EXPECT_TRUE(post->Bloom2Effect());
    EXPECT_FALSE(post->BlurEffect());
    EXPECT_FALSE(post->BlurMask());
    EXPECT_FALSE(post->SmallTarget()) << "the targets come with the first pass that draws";
    RunBothPasses(*post);
    EXPECT_TRUE(post->SmallTarget());
    EXPECT_FALSE(post->ScreenTargetB()) << "no screen-sized targets for a pass that cannot run";

    Config::blur = 1;
    ASSERT_EQ(S_OK, post->Create(m_device));
    EXPECT_TRUE(post->BlurEffect());
    EXPECT_TRUE(post->BlurMask());
    EXPECT_FALSE(post->ScreenTargetB());
    RunBothPasses(*post);
    EXPECT_TRUE(post->ScreenTargetB());
    EXPECT_FALSE(post->ScreenTargetA()) << "a pass that writes every pixel is blended straight over the frame";

    // Release keeps the targets; a lost device takes everything.
    post->Release();
    EXPECT_FALSE(post->BloomEffect());
    EXPECT_FALSE(post->BlurMask());
    EXPECT_TRUE(post->SmallTarget());
    EXPECT_EQ(E_FAIL, post->Create(nullptr));
}

TEST_F(PostEffectsTest, BloomDrawsTheSmallPictureThroughBothEffectsPassByPassAndAddsItOnTop)
{
    WriteEffects();
    Config::bloom = 1;
    PostEffects* post = StartWithEffects();
    m_device->BeginScene();
    m_device->ClearCalls();
    post->Bloom();
    m_device->EndScene();
    // Each pass reads the picture the one before left and draws into the other small target; the glow added on
    // top is the last pass's, drawn without the depth surface, which comes back after it.
    const std::string effect = "Data\\Effects\\bloom.fx", effect2 = "Data\\Effects\\bloom2.fx";
    EXPECT_EQ("copy(back>small,linear) depth=null "
              "begin:" + effect + " target=copy src=small glow=small quad "
              "begin:" + effect2 + " target=small src=copy glow=copy quad "
              "ALPHABLENDENABLE=TRUE SRCBLEND=SRCCOLOR DESTBLEND=ONE depth=null target=back stage0=small quad "
              "depth=depth ALPHABLENDENABLE=FALSE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA ALPHABLENDENABLE=FALSE",
              Sequence(*post));
    // The composite reads the texture alone (its quad is white) and leaves stage 0's operations as it found them.
    EXPECT_EQ(D3DTOP_MODULATE, m_device->StageState(0, D3DTSS_COLOROP));

    // A pass that blends draws over the picture: the target it draws into gets the picture first.
    m_dir.Write("Data/Effects/bloom2.fx", "fx 1\nparam texture src\ntechnique t\n  pass p0\n    fixed\n"
                                          "    AlphaBlendEnable true\n");
    ASSERT_EQ(S_OK, post->Create(m_device));
    m_device->BeginScene();
    m_device->ClearCalls();
    post->Bloom();
    m_device->EndScene();
    const std::string blended = Sequence(*post);
    EXPECT_NE(std::string::npos, blended.find("begin:" + effect2 + " target=small src=copy ALPHABLENDENABLE=TRUE copy(copy>small) quad"))
        << blended;
    // The quad covers the small target, the pass ends with the mesh vertex format and the texture filtering.
    EXPECT_FLOAT_EQ(511.5f, post->SmallQuad()[1].x);
    EXPECT_FLOAT_EQ(383.5f, post->SmallQuad()[1].y);
    char meshFvf[16];
    std::snprintf(meshFvf, sizeof meshFvf, "0x%X", static_cast<unsigned>(FVF_MESHVERTEX));
    const int fvf = m_device->FindCall("SetFVF", meshFvf);
    ASSERT_GE(fvf, 0);
    EXPECT_GE(m_device->FindCall("SetSamplerState", "MINFILTER", size_t(fvf)), fvf);
    EXPECT_EQ(FVF_MESHVERTEX, [&] { DWORD f = 0; m_device->GetFVF(&f); return f; }());
    EXPECT_EQ(1u, m_device->RenderState(D3DRS_ZENABLE));
    EXPECT_EQ(D3DTADDRESS_WRAP, m_device->SamplerState(0, D3DSAMP_ADDRESSU));
}

} // namespace

namespace {

TEST_F(PostEffectsTest, SpeedBlurBindsTheCopyTheMaskAndTheRatioThenCoversTheFrame)
{
    WriteEffects();
    Config::blur = 1;
    PostEffects* post = StartWithEffects();
    VelocityLevel level;
    level.m_velocity = {12.5f, 0, 0};
    SetLevelView(&level);
    m_device->BeginScene();
    m_device->ClearCalls();
    post->SpeedBlur();
    m_device->EndScene();
    // The first blur stretches the mask over a target of the frame's size, which the pass then reads. The pass
    // writes every pixel, so it is blended straight over the frame with the frame's blending. The effect's End
    // puts back the texture stage 0 held before it (the mask).
    const std::string pass = "begin:Data\\Effects\\blur.fx tex0=B tex1=screenmask SpeedRatio=0.5 Forward=1 target=back "
                             "ALPHABLENDENABLE=TRUE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA quad stage0=mask "
                             "depth=depth ALPHABLENDENABLE=FALSE";
    EXPECT_EQ("copy(back>B,linear) depth=null ALPHABLENDENABLE=FALSE target=screenmask stage0=mask quad " + pass,
              Sequence(*post));
    // The pass reads the stretched mask texel for pixel.
    const int pointMask = m_device->FindCall("SetSamplerState", "1, MINFILTER=POINT");
    ASSERT_GE(pointMask, 0);
    EXPECT_GT(m_device->FindCall("DrawPrimitiveUP", "", size_t(pointMask)), pointMask);
    m_device->BeginScene();
    m_device->ClearCalls();
    post->SpeedBlur();
    m_device->EndScene();
    EXPECT_EQ("copy(back>B,linear) depth=null " + pass, Sequence(*post)) << "the stretched mask is kept";

    // A missing or broken mask leaves "tex1" unbound; a broken one is reported.
    for (const char* mask : {"", "TGA but not really"}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(m_dir.Path() / "Data/Textures/blurmask_2.tga");
        if (*mask)
            m_dir.Write("Data/Textures/blurmask_2.tga", mask);
        LogCapture log;
        ASSERT_EQ(S_OK, post->Create(m_device));
        EXPECT_FALSE(post->BlurMask());
        EXPECT_EQ(*mask != 0, log.Contains("Bloom")) << log.Text();
        m_device->BeginScene();
        m_device->ClearCalls();
        post->SpeedBlur();
        m_device->EndScene();
        const std::string seq = Sequence(*post);
        EXPECT_NE(std::string::npos, seq.find("tex0=B SpeedRatio=0.5")) << seq;
    }

    // Switched off after creation: nothing at all.
    Config::blur = 0;
    m_device->ClearCalls();
    post->SpeedBlur();
    EXPECT_TRUE(m_device->Calls().empty());
}

TEST_F(PostEffectsTest, TheStretchedMaskWaitsForTheFirstBlurInALevel)
{
    // Without a level (the menus) the speed is nought: the pass reads the mask itself and no screen-sized copy of
    // it is made or drawn. The first blur in a level makes it, and it is kept when the level goes.
    WriteEffects();
    Config::blur = 1;
    PostEffects* post = StartWithEffects();
    m_device->BeginScene();
    m_device->ClearCalls();
    post->SpeedBlur();
    m_device->EndScene();
    EXPECT_EQ("copy(back>B,linear) depth=null begin:Data\\Effects\\blur.fx tex0=B tex1=mask SpeedRatio=0 Forward=1 "
              "target=back ALPHABLENDENABLE=TRUE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA quad depth=depth "
              "ALPHABLENDENABLE=FALSE",
              Sequence(*post));
    EXPECT_FALSE(post->ScreenMaskTarget());
    RunBothPasses(*post);
    EXPECT_TRUE(post->ScreenMaskTarget());
    m_device->BeginScene();
    m_device->ClearCalls();
    post->SpeedBlur();
    m_device->EndScene();
    const std::string seq = Sequence(*post);
    EXPECT_NE(std::string::npos, seq.find("tex1=screenmask SpeedRatio=0 ")) << seq;
}

TEST_F(PostEffectsTest, APassWithoutItsEffectsIsSkippedAndOneWithoutOneStepRunsTheOther)
{
    // bloom2.fx does not compile; blur.fx and bloom.fx are missing.
    m_dir.Write("Data/Effects/bloom2.fx", "fx 1\ntechnique\n  pass\n    NoSuchState 3\n");
    Config::blur = 1;
    LogCapture log;
    PostEffects* post = StartWithEffects();
    EXPECT_FALSE(post->Bloom2Effect());
    EXPECT_NE(std::string::npos, log.Text().find("Bloom")) << log.Text();
    m_device->BeginScene();
    m_device->ClearCalls();
    post->Bloom();
    post->SpeedBlur();
    EXPECT_TRUE(m_device->Calls().empty()) << Sequence(*post);

    m_dir.Write("Data/Effects/bloom.fx", kBloomEffect);
    ASSERT_EQ(S_OK, post->Create(m_device));
    m_device->ClearCalls();
    post->Bloom();
    m_device->EndScene();
    const std::string seq = Sequence(*post);
    EXPECT_NE(std::string::npos, seq.find("begin:Data\\Effects\\bloom.fx")) << seq;
    EXPECT_EQ(std::string::npos, seq.find("bloom2")) << seq;
    EXPECT_NE(std::string::npos, seq.find("stage0=copy quad")) << "the one pass drew into the second target\n"
                                                                 << seq;
}

TEST_F(PostEffectsTest, ARefusedBlurTargetIsAskedForOnceUntilTheNextCreateAndLeavesNothingBehind)
{
    WriteEffects();
    Config::blur = 1;
    PostEffects* post = StartWithEffects();
    // Without a level the pass needs target B only, drawn straight over the frame. A frame that comes to the pass
    // with blending on (a layer before it left it so) cannot be drawn straight over and needs target A as well,
    // which the pass asks for after B.
    auto blur = [&](bool blending) {
        m_device->BeginScene();
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, blending);
        post->SpeedBlur();
        m_device->EndScene();
    };
    auto reports = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("Bloom"); at != std::string::npos; at = text.find("Bloom", at + 1))
            ++n;
        return n;
    };
    const struct {
        const char* what;
        const char* call;
        bool targetA;
    } cases[] = {
        {"target B refused", "CreateTexture", false},
        {"target B's surface refused", "Texture::GetSurfaceLevel", false},
        {"target A refused", "CreateTexture", true},
        {"target A's surface refused", "Texture::GetSurfaceLevel", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, post->Create(m_device));
        if (c.targetA) {
            blur(false);
            ASSERT_TRUE(post->ScreenTargetB());
        }
        const size_t live = m_device->LiveResourceCount();
        m_device->ClearCalls();
        // A device that refuses keeps refusing: each new request would be refused and reported again.
        m_device->FailNext(c.call, 3);
        LogCapture log;
        for (int frame = 0; frame < 3; ++frame)
            blur(c.targetA);
        m_device->FailNext(c.call, 0);
        EXPECT_EQ(1u, m_device->CountCalls("CreateTexture")) << "no new request until the next Create";
        EXPECT_EQ(1u, reports(log.Text())) << log.Text();
        EXPECT_EQ(live, m_device->LiveResourceCount()) << "no texture left behind";
        EXPECT_FALSE(post->ScreenTargetA());
        EXPECT_EQ(c.targetA, post->ScreenTargetB() != nullptr);
        EXPECT_EQ(0u, m_device->CountCalls("DrawPrimitiveUP")) << "a pass without its targets draws nothing";
    }
    // The next Create asks again, and the targets are made.
    ASSERT_EQ(S_OK, post->Create(m_device));
    blur(false);
    blur(true);
    EXPECT_TRUE(post->ScreenTargetB());
    EXPECT_TRUE(post->ScreenTargetA());
}

/// Notes, when the device is lost and back, whether the post effects still hold or already hold their targets.
class OrderListener : public DeviceResourceListener {
public:
    explicit OrderListener(const PostEffects*& post) : m_post(post) {}
    void OnLostDevice() override { m_log += m_post->SmallTarget() ? "lost(post held) " : "lost(post gone) "; }
    void OnResetDevice() override { m_log += m_post->SmallTarget() ? "reset(post made) " : "reset(post none) "; }
    const PostEffects*& m_post;
    std::string m_log;
};

TEST_F(PostEffectsTest, AResetReleasesEveryTargetAndRecreatesThemAtTheNewSizeLast)
{
    WriteEffects();
    Config::blur = 1;
    PostEffects* post = StartWithEffects();
    EXPECT_FLOAT_EQ(639.5f, post->FullQuad()[0].x);
    RunBothPasses(*post);
    const PostEffects* seen = post;
    OrderListener listener(seen);
    D3DPRESENT_PARAMETERS params = m_render->PresentParameters();
    params.BackBufferWidth = 800;
    params.BackBufferHeight = 600;
    const_cast<D3DPRESENT_PARAMETERS&>(m_render->PresentParameters()) = params;
    m_device->LoseDevice();
    m_device->ClearCalls();
    m_render->ResetDevice();
    // The device's Reset refuses while any default-pool object lives, so its success shows the loss released all.
    EXPECT_FALSE(m_device->IsLost());
    EXPECT_EQ("lost(post held) reset(post none) ", listener.m_log);
    const int reset = m_device->FindCall("Reset");
    ASSERT_GE(reset, 0);
    EXPECT_GT(m_device->FindCall("SetRenderState", "FOGSTART", size_t(reset)), reset);
    EXPECT_FALSE(post->SmallTarget()) << "made again by the next pass that draws";
    RunBothPasses(*post);
    EXPECT_GT(m_device->FindCall("CreateTexture", "512, 384", size_t(reset)), reset);
    EXPECT_GT(m_device->FindCall("CreateTexture", "800, 600", size_t(reset)), reset) << "the blur's at the new size";
    EXPECT_FLOAT_EQ(799.5f, post->BlurQuad()[0].x);
    EXPECT_FLOAT_EQ(799.5f, post->FullQuad()[0].x);
    EXPECT_FLOAT_EQ(599.5f, post->FullQuad()[1].y);
    EXPECT_FLOAT_EQ(-0.5f, post->FullQuad()[2].x);
    EXPECT_TRUE(post->BlurEffect());
}

TEST_F(PostEffectsTest, TheRendererStartsWithoutTargetsAndLetsGoOfEverythingWhenItStops)
{
    WriteEffects();
    Config::bloom = 1;
    Config::blur = 1;
    Start();
    EXPECT_LT(m_device->FindCall("CreateTexture", "512, 384"), 0);
    EXPECT_LT(m_device->FindCall("CreateTexture", "640, 480"), 0);
    m_render->Stop();
    EXPECT_EQ(0u, m_device->LiveResourceCount());
}

} // namespace

namespace {

TEST(SampleBlurMask, TheBuiltMaskIsDarkInTheMiddleAndBrightAtTheCorners)
{
    std::ifstream in(std::filesystem::path(VX_GAME_FOLDER) / "Data" / "Textures" / "blurmask_2.tga",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 4096, image, &error))
        << error;
    const auto grey = [&](uint32_t x, uint32_t y) { return int(image.Level(0, 0)[(size_t(y) * image.width + x) * 4]); };
    const uint32_t w = image.width, h = image.height;
    EXPECT_LT(grey(w / 2, h / 2), 8);
    for (auto [x, y] : {std::pair{0u, 0u}, {w - 1, 0u}, {0u, h - 1}, {w - 1, h - 1}})
        EXPECT_GT(grey(x, y), 240) << x << "," << y;
    EXPECT_LT(grey(w / 2, h / 4), grey(w / 2, 0)) << "rising towards the edge";
}

} // namespace
