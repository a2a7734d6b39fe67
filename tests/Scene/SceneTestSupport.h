#pragma once
// A game folder of the test's own and a description manager over it, with a material source that records every
// request and hands out one material per distinct request, as the material manager shares them.

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/Material.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneServices.h"
#include "TestSupport/TempDir.h"
#include "scenewriters/SceneWriters.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace scenetest {

struct MaterialRequest {
    int32_t layer;
    std::string effect;
    std::vector<std::string> textures;
    bool operator==(const MaterialRequest&) const = default;
};

CPMaterial* MakeTestMaterial(const MaterialRequest& request);

class RecordingMaterials : public SceneMaterialSource {
public:
    ~RecordingMaterials() override
    {
        for (auto& [key, material] : m_materials)
            delete material;
        delete m_shadow;
    }
    CountedPtr<CPMaterial> GetMaterial(int32_t layer, const std::string& effect,
                                       const std::vector<std::string>& textures) override
    {
        MaterialRequest request{layer, effect, textures};
        requests.push_back(request);
        CPMaterial*& material = m_materials[{layer, effect, textures}];
        if (!material)
            material = MakeTestMaterial(request);
        return material;
    }
    CountedPtr<CPMaterial> GetShadowMaterial() override
    {
        ++shadowRequests;
        if (!m_shadow)
            m_shadow = MakeTestMaterial({16, "shad2.fx", {}});
        return m_shadow;
    }
    /// The material handed out for a request, or null when it was never asked for.
    CPMaterial* Find(int32_t layer, const std::string& effect, const std::vector<std::string>& textures) const
    {
        const auto found = m_materials.find({layer, effect, textures});
        return found == m_materials.end() ? nullptr : found->second;
    }
    CPMaterial* Shadow() const { return m_shadow; }

    std::vector<MaterialRequest> requests;
    int shadowRequests = 0;

private:
    std::map<std::tuple<int32_t, std::string, std::vector<std::string>>, CPMaterial*> m_materials;
    CPMaterial* m_shadow = nullptr;
};

/// A test with its own game folder as the resolver's root, no packs, and a description manager.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
        m_savedWeather = Config::weather;
        m_savedDivisor = Config::weight_div;
        Config::weight_div = 1;
        InstallSceneServices();
        m_manager = std::make_unique<DescriptionManager>();
        m_manager->SetMaterialSource(&m_materials);
    }
    void TearDown() override
    {
        m_manager.reset();
        Config::weather = m_savedWeather;
        Config::weight_div = m_savedDivisor;
        ClearPackArchives();
    }

    /// Writes a file below the game folder ('/' separators).
    void Write(const std::string& relative, const std::string& text) { m_dir.Write(relative, text); }
    void Write(const std::string& relative, const scenewriters::Bytes& bytes)
    {
        m_dir.Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    /// Writes Data/Meshes/<name>.
    void WriteMesh(const std::string& name, const scenewriters::Bytes& bytes) { Write("Data/Meshes/" + name, bytes); }
    void WriteDescription(const std::string& name, const scenewriters::RdfWriter& rdf)
    {
        Write("Data/Meshes/" + name, rdf.Text());
    }

    CountedPtr<CPGameObject> Load(const std::string& name, int32_t baseLayer = 0)
    {
        return m_manager->Load(name, baseLayer);
    }

    TempDir m_dir;
    RecordingMaterials m_materials;
    std::unique_ptr<DescriptionManager> m_manager;

private:
    int32_t m_savedWeather = 0;
    int32_t m_savedDivisor = 0;
};

/// A .p3d object of one quad with the given name.
inline scenewriters::P3dObject QuadObject(const std::string& name, float halfSize = 1.0f)
{
    scenewriters::P3dObject object;
    object.name = name;
    object.mesh = scenewriters::CannedQuad(halfSize);
    return object;
}

inline scenewriters::Bytes P3d(std::vector<scenewriters::P3dObject> objects)
{
    return scenewriters::WriteP3d({0, std::move(objects), std::nullopt}).bytes;
}

} // namespace scenetest
