#include "SceneTestSupport.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "scenewriters/AnimationWriters.h"

#include <cstdlib>
#include <filesystem>

using namespace scenetest;
namespace fs = std::filesystem;

namespace {

// The sample game folder's descriptions with the meshes the writers make for it: every one loads as itself.
TEST_F(SceneTest, SampleDescriptionsLoadWithoutFallingBack)
{
    // The source tree, named by the build (this file's own path may be relative to the checkout).
    const fs::path source = VX_SOURCE_DIR;
    const fs::path descriptions = source / "sample" / "Data" / "Meshes";
    ASSERT_TRUE(fs::is_directory(descriptions)) << descriptions;
    std::string error;
    ASSERT_TRUE(scenewriters::WriteSampleMeshes(m_dir.Path(), error)) << error;
    // Animated descriptions read their meshes through the animation readers and share frames through the cache.
    ASSERT_TRUE(scenewriters::WriteSampleAnimations(m_dir.Path(), error)) << error;
    AnimationCache animations;
    InstallAnimationReaders(*m_manager);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(descriptions)) {
        if (entry.path().extension() != ".rdf")
            continue;
        fs::copy_file(entry.path(), m_dir.Path() / "Data" / "Meshes" / entry.path().filename());
        names.push_back(entry.path().filename().string());
    }
    ASSERT_FALSE(names.empty());

    for (const std::string& name : names) {
        LogCapture log;
        CountedPtr<CPGameObject> root = Load(name, 20);
        ASSERT_TRUE(root) << name;
        EXPECT_FALSE(log.Contains("in its place")) << name << ": " << log.Text();
        EXPECT_EQ(root->GetSourceDescription(), name);
    }

    m_materials.requests.clear();
    CountedPtr<CPGameObject> shadow = Load("shadow.rdf", 120);
    ASSERT_EQ(m_materials.requests.size(), 1u);
    EXPECT_EQ(m_materials.requests[0].layer, 120);
    EXPECT_EQ(shadow->GetName(), "shadow");

    CountedPtr<CPGameObject> lamp = Load("lamppost.rdf", 20);
    EXPECT_EQ(lamp->GetName(), "post");
    EXPECT_TRUE(lamp->FindChild("arm"));
    EXPECT_EQ(lamp->FindChild("glow")->GetParent(), lamp->FindChild("arm").Get());
    EXPECT_EQ(lamp->FindChild("lamp")->GetKind(), GameObjectKind::Light);
    ASSERT_EQ(lamp->GetLodList().size(), 2u);
    ASSERT_TRUE(lamp->GetLodList()[1].object);
    EXPECT_EQ(lamp->GetLodList()[1].distance, 60);
}

} // namespace
