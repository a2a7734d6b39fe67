/*
 * Tests how MaterialManager hands out materials. Each test's SetUp installs a null device, points
 * the path resolver at a temporary directory holding two effects and three textures, and only then
 * creates the manager, so every lookup reads those files. The tests check three things: which
 * requests share one material, what replaces a missing effect or texture, and that a kernel run
 * leaves material batch lists empty.
 */
#include "Render/Material.h"

#include "Core/TaskKernel.h"
#include "ImageFixtures.h"
#include "NullDeviceFixture.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/RenderInstaller.h"
#include "Render/TgaWriter.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

class MaterialTest : public NullDeviceFixture {
protected:
    void SetUp() override
    {
        NullDeviceFixture::SetUp();
        // Kept so TearDown can restore the resolver's root for later tests.
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
        m_dir.Write("Data/Effects/simple.fx", "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n");
        m_dir.Write("Data/Effects/holey.fx", "fx 1\nparam shared float4 g_vAmbient\ntechnique t\n  pass p\n    fixed\n");
        m_dir.Write("Data/Textures/error.tga", fixtures::Str(MakeErrorTexture()));
        for (const char* name : {"a.tga", "b.tga"})
            m_dir.Write(std::string("Data/Textures/") + name,
                        fixtures::Str(fixtures::Tga(2, 2, fixtures::Solid(2, 2, 0xFF808080), 32, false, true)));
        // Created last, after the root and files exist, so its first lookups find them.
        m_materials = std::make_unique<MaterialManager>();
    }
    void TearDown() override
    {
        // Teardown undoes SetUp in reverse: the manager goes first, while its device and root are
        // still installed.
        m_materials.reset();
        GetPathResolver().SetRoot(m_savedRoot);
        NullDeviceFixture::TearDown();
    }
    CPMaterial* Get(int32_t layer, const std::string& effect, const std::vector<std::string>& textures)
    {
        // Returns the raw pointer so repeated requests can be compared for identity.
        return m_materials->GetMaterial(layer, effect, textures).Get();
    }

    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    std::unique_ptr<MaterialManager> m_materials;
};

TEST_F(MaterialTest, IdentityIsLayerEffectNameAndTextureNamesInOrder)
{
    CPMaterial* base = Get(20, "holey.fx", {"a.tga", "b.tga"});
    struct Case {
        const char* what;
        int32_t layer;
        std::string effect;
        std::vector<std::string> textures;
        bool same;
    };
    const Case cases[] = {
        {"the same request", 20, "holey.fx", {"a.tga", "b.tga"}, true},
        {"another layer", 16, "holey.fx", {"a.tga", "b.tga"}, false},
        {"textures in another order", 20, "holey.fx", {"b.tga", "a.tga"}, false},
        {"the shared option", 20, "holey.fx,shared", {"a.tga", "b.tga"}, false},
        {"one texture fewer", 20, "holey.fx", {"a.tga"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.same, Get(c.layer, c.effect, c.textures) == base) << c.what;
    EXPECT_EQ(Get(205, "holey.fx", {}), Get(205, "holey.fx", {})) << "no textures is a valid, shared request";
    EXPECT_EQ(0, Get(205, "holey.fx", {})->Textures()->Count());
    // Five distinct requests from the table (base plus four differing ones) and one layer-205
    // request with no textures give six; the repeats reuse existing materials.
    EXPECT_EQ(6u, m_materials->MaterialCount());
    EXPECT_EQ(20, base->Layer());
}

TEST_F(MaterialTest, MissingFilesStillGiveAMaterialAndTypeNameShowsTheEffectAsAsked)
{
    CPMaterial* m = Get(10, "nothere.fx", {"nothere.tga"});
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, m->Effect()->Effect()) << "simple.fx stands in";
    // 64 is the width of the error texture written in SetUp; the requested 2 x 2 textures would
    // give 2.
    EXPECT_EQ(64, m->Textures()->Get(0)->Width()) << "error.tga stands in";
    EXPECT_EQ("CPMaterial - holey.fx,shared", Get(20, "holey.fx,shared", {})->TypeName());
}

TEST_F(MaterialTest, TheKernelEmptiesEveryBatchListAfterItsLoop)
{
    // Installed before the kernel runs so its loop includes the render services.
    InstallRenderServices();
    CPMaterial* a = Get(20, "holey.fx", {"a.tga"});
    CPMaterial* b = Get(16, "holey.fx", {});
    int batch = 0; // stands for a batch: the lists hold pointers they never follow
    a->m_batches.push_back(reinterpret_cast<CPIVBlock*>(&batch));
    b->m_batches.push_back(reinterpret_cast<CPIVBlock*>(&batch));
    TaskKernel kernel;
    kernel.Run();
    EXPECT_TRUE(a->Batches().empty());
    EXPECT_TRUE(b->Batches().empty());
}

} // namespace
