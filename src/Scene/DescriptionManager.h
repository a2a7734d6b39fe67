#pragma once
// DescriptionManager: builds game-object trees from .rdf descriptions under "Data\Meshes" and the mesh files they
// name: mesh objects with their materials on the right render layers, sprites, lights, level-of-detail variants,
// particle systems and the XML description. Every load builds a new tree; sharing happens below (materials, the
// renderer's mesh buffers). The manager owns what a load made until DeleteTree (or the manager's end) frees it.

#include "Base/ScopedRegistration.h"
#include "Core/GameObject.h"
#include "Core/Object.h"
#include "Scene/DescriptionFile.h"
#include "Script/ScriptHeldMemory.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPMaterial;
class CPPartAnimation;
class DataFile;
struct MeshObjectRecord;

/// Readers of animated meshes and keyframe files, filled by the animation code; while empty an animated
/// description builds nothing and `animation` keys attach no track.
struct AnimationReaders {
    /// The tree of the first file of an animated description, read at the file's position.
    std::function<CountedPtr<CPGameObject>(DataFile& file, DescriptionFile& description, int32_t baseLayer,
                                           const std::string& animationName)>
        readAnimatedObject;
    /// Adds the animations of a further file, under the entry's name, to the objects already built.
    std::function<void(DataFile& file, CPGameObject& root, const std::string& animationName)> addObjectAnimations;
    /// The tracks of a keyframe file under "Data\Animations", by part name.
    std::function<std::unordered_map<std::string, CountedPtr<CPPartAnimation>>(const std::string& file)>
        loadPartAnimations;
};

/// Where descriptions take their materials; the game's managers unless a test installs its own.
class SceneMaterialSource {
public:
    virtual ~SceneMaterialSource() = default;
    virtual CountedPtr<CPMaterial> GetMaterial(int32_t layer, const std::string& effect,
                                               const std::vector<std::string>& textures) = 0;
    /// The shared planar-shadow material.
    virtual CountedPtr<CPMaterial> GetShadowMaterial() = 0;
};

class DescriptionManager : public IPObject {
public:
    /// Registers the singleton and fills the game objects' hooks for the scene's parts.
    DescriptionManager();
    /// Frees every tree still owned, then clears the singleton.
    ~DescriptionManager() override;
    DescriptionManager(const DescriptionManager&) = delete;
    DescriptionManager& operator=(const DescriptionManager&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "DescriptionManager"; }

    /// The tree of "Data\Meshes\" + name; `baseLayer` plus each section's `type` is its material's render layer.
    /// An unreadable description loads "wrong.rdf" instead; empty when no root can be built.
    CountedPtr<CPGameObject> Load(const std::string& name, int32_t baseLayer);
    /// Deletes everything the load of `root` made (its variants included) and empties the pointer; false, and
    /// nothing deleted, for a root that no load of this manager returned.
    bool DeleteTree(CountedPtr<CPGameObject>& root);
    /// Charges the tree that a load returned, with `extraBytes` more, to the account of what the engine holds for
    /// scripts (a script's load) until the tree is deleted; nothing for a root that no load returned.
    void HoldForScripts(const CPGameObject& root, size_t extraBytes);
    /// Applies a material section to an object: materials, flags, script, vertex effects or static geometry,
    /// keyframe tracks.
    void ParseMaterial(const CountedPtr<CPGameObject>& object, const DescriptionSection& section, int32_t baseLayer);

    /// Makes the current load own an object that a reader created for it (animation readers use it).
    void TakeOwnership(IPObject* made);
    /// Logs a message once per key for this manager's life (missing files are reported once per name, not once
    /// per load); the readers it calls report through it too.
    void ReportOnce(const std::string& key, const std::string& message);
    void SetAnimationReaders(AnimationReaders readers) { m_animationReaders = std::move(readers); }
    /// Null restores the game's material manager and renderer.
    void SetMaterialSource(SceneMaterialSource* source) { m_materialSource = source; }

    /// Written into every vertex read; opaque white until a level sets it.
    uint32_t m_vertexColour = 0xFFFFFFFF;
    /// The lower-cased mesh file name of the description being built.
    std::string m_currentMeshName;
    /// The file of the animation entry being read.
    std::string m_currentAnimationFile;
    std::string m_shadowTextureFolder;
    std::string m_shadowTextureSuffix;
    std::string m_shadowEffectSuffix;
    bool m_shadowTexturesActive = false;

private:
    enum class Kind { Animated, Group, Mesh };

    CountedPtr<CPGameObject> LoadNested(const std::string& name, int32_t baseLayer, int32_t depth, bool isFallback);
    CountedPtr<CPGameObject> BuildFromDescription(const std::string& name, DescriptionFile& description,
                                                  int32_t baseLayer, int32_t depth);
    CountedPtr<CPGameObject> LoadAnimated(const std::string& name, DescriptionFile& description, int32_t baseLayer);
    CountedPtr<CPGameObject> LoadMesh(const std::string& name, DescriptionFile& description, int32_t baseLayer);
    CountedPtr<CPGameObject> BuildMeshObject(MeshObjectRecord& record, bool p3dForm, DescriptionFile& description,
                                             int32_t baseLayer);
    void ApplySection(CPGameObject& object, const DescriptionSection& section, int32_t baseLayer,
                      const std::string& meshBufferName);
    void AddSprites(CPGameObject* root, Kind kind, DescriptionFile& description, int32_t baseLayer);
    void AddLights(CPGameObject* root, DescriptionFile& description);
    void AddLods(CPGameObject* root, DescriptionFile& description, int32_t baseLayer, int32_t depth);
    void AddParticleSystems(CPGameObject* root, DescriptionFile& description);
    CountedPtr<CPMaterial> Material(int32_t layer, const std::string& effect, const std::vector<std::string>& textures);
    CountedPtr<CPMaterial> ShadowMaterial();
    /// Creates a game object that the current load owns.
    CPGameObject* MakeObject(const std::string& name, GameObjectKind kind);
    void Own(IPObject* made);
    /// Whether a file is on disk (not in a pack), remembered for the rest of the load.
    bool OnDisk(const std::string& path);
    static void DeleteObjects(std::vector<IPObject*>& made);

    /// The mesh file of the description being built as the file system matches it, relative to Data\Meshes: the
    /// name its shared mesh buffers go by, so that every spelling of one file shares them.
    std::string m_currentMeshKey;
    AnimationReaders m_animationReaders;
    SceneMaterialSource* m_materialSource = nullptr;
    std::vector<std::string> m_inProgress;                        ///< lower-cased names of the loads under way
    std::vector<IPObject*>* m_made = nullptr;                     ///< what the current load has made so far
    struct LoadedTree {
        std::vector<IPObject*> made; ///< what the load made
        ScriptHeldShare scriptHeld;
    };
    std::unordered_map<const CPGameObject*, LoadedTree> m_trees; ///< by root
    std::unordered_set<std::string> m_reported;                   ///< missing names already logged
    std::unordered_map<std::string, bool> m_diskFiles;            ///< files looked for during the current load
    ScopedRegistration<DescriptionManager> m_registration; ///< last: set after the other members, cleared before
};

/// The manager, or null when none exists.
DescriptionManager* GetDescriptionManager();
