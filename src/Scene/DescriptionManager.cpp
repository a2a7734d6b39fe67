/*
 * Builds game-object trees from .rdf descriptions and keeps each tree's objects until it is
 * deleted. Load opens a made list that Own fills with every object, part and track created. Lods
 * and the wrong.rdf fallback go through LoadNested and add to that same list; on success the list
 * is filed under the root in m_trees, otherwise it is freed at once. LoadNested guards depth and
 * cycles. BuildFromDescription picks a kind, builds the root, then adds sprites, lights, lods and
 * particle systems, and ApplySection gives each object its material section. The current mesh key,
 * the shadow-texture settings and the disk-file cache are members shared by these calls during one
 * load.
 */
#include "Scene/DescriptionManager.h"

#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Core/GameObjectHooks.h"
#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Core/StringUtil.h"
#include "Core/TaskKernel.h"
#include "Core/TextNumbers.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/Material.h"
#include "Scene/AnimatedObject.h"
#include "Scene/GameMaterials.h"
#include "Scene/Light.h"
#include "Scene/MeshFile.h"
#include "Scene/ObjectTreeBytes.h"
#include "Scene/ParticleSystem.h"
#include "Scene/PartAnimation.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Scene/Sprite.h"
#include "Script/ScriptManager.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// The constructor hands this variable's address and the manager to m_registration;
// GetDescriptionManager reads it back.
DescriptionManager* g_descriptionManager = nullptr;

/// Descriptions reach each other through `lod` entries and the fallback; deeper chains are refused.
constexpr int32_t kMaxDescriptionNesting = 16;

/// Whether a data file can be read: a regular file on disk, or an entry of a pack archive.
bool DataFileExists(const std::string& path)
{
    if (GetPathResolver().ResolveFile(path))
        return true;
    // Archives are indexed by PackKey's form of the path, so the plain path is converted before
    // each pack's index is searched.
    const std::string key = PackKey(path);
    for (const PackEntry& pack : GetPackIndex()) {
        if (pack.index.count(key))
            return true;
    }
    return false;
}

/// Whether a file is on disk; the material sections look for optional textures and effects this way, so files
/// in the pack archives are not found. The name comes from a data file and is taken as it is written, never as a
/// pattern; the resolver's cached listings answer it, as they answer the load that follows, and a folder or a pipe
/// of that name is as missing to it as to the load.
bool FindOnDisk(const std::string& path)
{
    return GetPathResolver().ResolveFile(path).has_value();
}

std::string Lowered(std::string text)
{
    ToLower(text);
    return text;
}

/// A file under Data\Meshes as the file system matches it, relative to that folder when it stays in it.
std::string MeshFolderKey(const std::string& file)
{
    // The prefix is lower case because it is compared with the canonical path. For example,
    // "cars\a.p3d" gives the key "cars\a.p3d" when the canonical path starts with the prefix. A
    // name whose canonical path leaves the folder keeps the whole canonical path.
    const std::string prefix = "data\\meshes\\";
    std::string key = CanonicalGamePath("Data\\Meshes\\" + file);
    return key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
}

const std::string* Find(const DescriptionSection& section, const char* key)
{
    const auto found = section.find(key);
    return found == section.end() ? nullptr : &found->second;
}

/// A key read "always": absent stands for an empty text.
const std::string& Always(const DescriptionSection& section, const char* key)
{
    static const std::string empty;
    const std::string* value = Find(section, key);
    return value ? *value : empty;
}

// Reads three consecutive fields as x, y, z starting at index first; fields an entry lacks come
// back as empty text from FieldAt.
Vector3 FieldsVector(const std::vector<std::string>& fields, size_t first)
{
    return {TextToFloat(FieldAt(fields, first)), TextToFloat(FieldAt(fields, first + 1)),
            TextToFloat(FieldAt(fields, first + 2))};
}

} // namespace

DescriptionManager* GetDescriptionManager()
{
    return g_descriptionManager;
}

DescriptionManager::DescriptionManager() : m_registration(&g_descriptionManager, this, "DescriptionManager") {}

DescriptionManager::~DescriptionManager()
{
    // The map is moved into a local first, so m_trees is already empty while the objects are
    // deleted.
    auto trees = std::move(m_trees);
    for (auto& [root, tree] : trees)
        DeleteObjects(tree.made);
}

CountedPtr<CPGameObject> DescriptionManager::Load(const std::string& name, int32_t baseLayer)
{
    // Load can be entered again while a load runs. The outer made list is saved and restored, so
    // each call owns only its own objects. The disk cache is cleared only by the outermost call,
    // so one level load shares it.
    std::vector<IPObject*> made;
    std::vector<IPObject*>* outer = m_made;
    if (!outer)
        m_diskFiles.clear();
    m_made = &made;
    CountedPtr<CPGameObject> root = LoadNested(name, baseLayer, 0, false);
    m_made = outer;
    // The tree is keyed by the root's raw pointer; DeleteTree finds it by that same pointer.
    if (root)
        m_trees[root.Get()].made = std::move(made);
    else
        DeleteObjects(made);
    return root;
}

// Returns false for a root this manager did not load; a null root is refused without a log.
bool DescriptionManager::DeleteTree(CountedPtr<CPGameObject>& root)
{
    const auto found = m_trees.find(root.Get());
    if (found == m_trees.end()) {
        if (root)
            LogError("DescriptionManager: %s was not loaded here and is not deleted", root->TypeName().c_str());
        return false;
    }
    std::vector<IPObject*> made = std::move(found->second.made);
    m_trees.erase(found);
    // The caller's reference is dropped before the objects it points into are deleted.
    root = nullptr;
    DeleteObjects(made);
    return true;
}

void DescriptionManager::HoldForScripts(const CPGameObject& root, size_t extraBytes)
{
    // Only trees loaded here are marked; the held amount is the tree's byte count plus extraBytes.
    if (const auto found = m_trees.find(&root); found != m_trees.end())
        found->second.scriptHeld.Set(ObjectTreeBytes(root) + extraBytes);
}

void DescriptionManager::TakeOwnership(IPObject* made)
{
    Own(made);
}

void DescriptionManager::Own(IPObject* made)
{
    if (!made)
        return;
    // Outside a load there is no list to join, so the object is not tracked and nothing here frees
    // it.
    if (m_made)
        m_made->push_back(made);
    else
        LogError("DescriptionManager: %s was made outside a load and stays its maker's", made->TypeName().c_str());
}

void DescriptionManager::DeleteObjects(std::vector<IPObject*>& made)
{
    // Game objects go first, in the order they were made: each one then drops its references to its children,
    // parts and variants while those still exist. Parts and tasks follow.
    std::vector<IPObject*> parts;
    std::vector<CPGameObject*> objects;
    for (IPObject* object : made) {
        if (auto* gameObject = dynamic_cast<CPGameObject*>(object))
            objects.push_back(gameObject);
        else
            parts.push_back(object);
    }
    for (CPGameObject* object : objects)
        delete object;
    for (IPObject* object : parts) {
        // A running task is stopped and taken off the kernel before it is deleted, so the kernel
        // keeps no pointer to freed memory.
        if (auto* task = dynamic_cast<IPRunnable*>(object)) {
            if (task->IsRunning())
                task->Stop();
            if (TaskKernel* kernel = GetTaskKernel())
                kernel->RemoveTask(task);
        }
        delete object;
    }
    made.clear();
}

CPGameObject* DescriptionManager::MakeObject(const std::string& name, GameObjectKind kind)
{
    auto* object = new CPGameObject(name);
    object->SetKind(kind);
    Own(object);
    return object;
}

bool DescriptionManager::OnDisk(const std::string& path)
{
    // Files do not come and go while a load runs; a level asks about the same few textures for every object.
    const auto [entry, added] = m_diskFiles.try_emplace(path, false);
    // try_emplace inserts a false placeholder; only a new path is checked on disk. Repeat
    // questions, such as the same fire texture asked about for fifty objects, read the stored
    // answer.
    if (added)
        entry->second = FindOnDisk(path);
    return entry->second;
}

void DescriptionManager::ReportOnce(const std::string& key, const std::string& message)
{
    // m_reported is not cleared by Load, so each key is logged once for the life of the manager.
    if (m_reported.insert(key).second)
        LogError("%s", message.c_str());
}

CountedPtr<CPGameObject> DescriptionManager::LoadNested(const std::string& name, int32_t baseLayer, int32_t depth,
                                                        bool isFallback)
{
    // The lower-cased name is the key for the cycle check, the fallback test and the once-only
    // reports, so "Car.rdf" and "car.rdf" count as one description.
    const std::string key = Lowered(name);
    // Depth rises by one for each lod and each fallback step; at 16 the load is refused before any
    // file is read.
    if (depth >= kMaxDescriptionNesting) {
        LogError("Description %s: descriptions nested more than %d deep; it is not loaded", Excerpt(name).c_str(),
                 kMaxDescriptionNesting);
        return {};
    }
    if (std::find(m_inProgress.begin(), m_inProgress.end(), key) != m_inProgress.end()) {
        LogError("Description %s leads back to itself while it loads; that part stays empty", Excerpt(name).c_str());
        return {};
    }

    const std::string path = "Data\\Meshes\\" + name;
    DataFile file(path, kDescriptionFileLimit);
    // The existence check comes first, so Load is called only for a file the resolver or a pack
    // index knows.
    if (!DataFileExists(path) || file.Load() != S_OK) {
        // A failed description also stops any shadow textures turned on by the description that
        // referred to it.
        m_shadowTexturesActive = false;
        // wrong.rdf itself, or any load that is already a fallback, gets no further replacement.
        // This ends what would otherwise be a loop when wrong.rdf is missing.
        if (key == "wrong.rdf" || isFallback) {
            ReportOnce("nofallback:" + key, "Description " + Excerpt(name) + " cannot be read and nothing replaces it");
            return {};
        }
        ReportOnce("missing:" + key,
                   "Description " + Excerpt(name) + " cannot be read; wrong.rdf is loaded in its place");
        // The replacement counts one level deeper and is marked as a fallback.
        return LoadNested("wrong.rdf", baseLayer, depth + 1, true);
    }

    DescriptionFile description;
    ParseDescription(file.GetData(), file.GetLength(), description);
    // The key stays on the in-progress list only while the description builds, so its lods are
    // checked against it and against all the descriptions above it.
    m_inProgress.push_back(key);
    CountedPtr<CPGameObject> root = BuildFromDescription(name, description, baseLayer, depth);
    m_inProgress.pop_back();
    return root;
}

CountedPtr<CPGameObject> DescriptionManager::BuildFromDescription(const std::string& name,
                                                                  DescriptionFile& description, int32_t baseLayer,
                                                                  int32_t depth)
{
    // The value holds "folder,texture suffix,effect suffix", and it stays active until this build
    // ends. For example, "shadows,_s.tga,_s.fx" makes a "door" object look for
    // "shadows\door_s.tga".
    if (!description.shadowTextures.empty()) {
        const std::vector<std::string> fields = SplitFields(description.shadowTextures, ",");
        m_shadowTextureFolder = FieldAt(fields, 0);
        m_shadowTextureSuffix = FieldAt(fields, 1);
        m_shadowEffectSuffix = FieldAt(fields, 2);
        m_shadowTexturesActive = true;
    }

    // The kind is told by the first ";" field, compared with its case kept.
    const std::vector<std::string> parts = SplitFields(description.firstValue, ";");
    // "anim;walk,man.anm" makes an animated object. The exact value "empty" makes a group.
    // Anything else, "Anim" included, is read as a mesh file name.
    Kind kind = Kind::Mesh;
    if (FieldAt(parts, 0) == "anim")
        kind = Kind::Animated;
    else if (description.firstValue == "empty")
        kind = Kind::Group;

    CountedPtr<CPGameObject> root;
    switch (kind) {
    case Kind::Animated:
        // The animated root may be null; AddLods and AddSprites return at once then.
        root = LoadAnimated(name, description, baseLayer);
        AddLods(root.Get(), description, baseLayer, depth);
        AddSprites(root.Get(), kind, description, baseLayer);
        break;
    case Kind::Group:
        // A group gets only sprites: no lights, lods or particle systems.
        root = MakeObject("empty", GameObjectKind::Group);
        AddSprites(root.Get(), kind, description, baseLayer);
        break;
    case Kind::Mesh:
        root = LoadMesh(name, description, baseLayer);
        if (root) {
            for (const std::string& entry : description.keyPoints)
                root->GetKeyPoints().push_back(FieldsVector(SplitFields(entry, ","), 0));
            if (!description.lineColour.empty())
                root->SetLineColour(TextToHex(description.lineColour));
        }
        AddSprites(root.Get(), kind, description, baseLayer);
        AddLights(root.Get(), description);
        AddLods(root.Get(), description, baseLayer, depth);
        AddParticleSystems(root.Get(), description);
        break;
    }

    if (root && !description.description.empty()) {
        root->SetDescriptionName(description.description);
        root->LoadDescription();
    }
    // Switched off here so that a later description without a shadowtextures key starts without
    // them.
    m_shadowTexturesActive = false;
    if (root)
        root->UpdateTransform();
    return root;
}

CountedPtr<CPGameObject> DescriptionManager::LoadAnimated(const std::string& name, DescriptionFile& description,
                                                          int32_t baseLayer)
{
    // Field 0 is "anim"; each later field is "animation name,file". For example,
    // "anim;idle,a.anm;walk,b.anm" gives two entries.
    const std::vector<std::string> parts = SplitFields(description.firstValue, ";");
    CountedPtr<CPGameObject> root;
    bool opened = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::vector<std::string> entry = SplitFields(parts[i], ",");
        const std::string& animationName = FieldAt(entry, 0);
        // Kept in a member, not passed along, so the reader callbacks below run while it holds
        // this entry's file.
        m_currentAnimationFile = FieldAt(entry, 1);
        const std::string path = "Data\\Meshes\\" + m_currentAnimationFile;
        DataFile file(path, kAnimationFileLimit);
        if (!DataFileExists(path) || file.Load() != S_OK) {
            ReportOnce("missing:" + Lowered(path),
                       "Animated mesh " + Excerpt(path) + " cannot be read; its entry is skipped");
            continue;
        }
        // The two leading ints of an animation file are read and not used here.
        file.ReadInt();
        file.ReadInt();
        // Only the first readable file builds the root. opened is set even when the reader gives
        // no root, and then every later file is skipped.
        if (!opened) {
            opened = true;
            if (m_animationReaders.readAnimatedObject)
                root = m_animationReaders.readAnimatedObject(file, description, baseLayer, animationName);
            if (root)
                root->SetSourceDescription(name);
        } else if (root) {
            // A later file's 260-byte object name is read only to move past it; its animations go
            // onto the existing root.
            char objectName[260];
            file.Read(objectName, sizeof objectName);
            if (m_animationReaders.addObjectAnimations)
                m_animationReaders.addObjectAnimations(file, *root, animationName);
        }
        if (root)
            root->UpdateTransform();
    }
    return root;
}

CountedPtr<CPGameObject> DescriptionManager::LoadMesh(const std::string& name, DescriptionFile& description,
                                                      int32_t baseLayer)
{
    const std::string& value = description.firstValue;
    // The extension test lower-cases the last three characters; shorter names are of the older form.
    const bool p3dForm = value.size() >= 3 && Lowered(value.substr(value.size() - 3)) == "p3d";
    // Both members stay set for BuildMeshObject and for any later ParseMaterial call, until the
    // next mesh load replaces them.
    m_currentMeshName = Lowered(value);
    m_currentMeshKey = MeshFolderKey(value);

    const std::string path = "Data\\Meshes\\" + value;
    DataFile file(path, kMeshFileLimit);
    if (!DataFileExists(path) || file.Load() != S_OK) {
        ReportOnce("missing:" + Lowered(path),
                   "Mesh file " + Excerpt(path) + " cannot be read; " + Excerpt(name) + " builds nothing");
        return {};
    }
    MeshFileContents contents;
    if (!ReadMeshFile(file.GetData(), static_cast<size_t>(file.GetLength()), p3dForm ? MeshForm::P3d : MeshForm::Old,
                      m_vertexColour, path, contents))
        return {};

    CountedPtr<CPGameObject> root;
    // A file declaring one object makes that object the root. Any other count gives a group named
    // after the description, with each object as a child.
    if (contents.declaredCount == 1) {
        root = BuildMeshObject(contents.objects.front(), p3dForm, description, baseLayer);
    } else {
        root = MakeObject(name, GameObjectKind::Group);
        for (MeshObjectRecord& record : contents.objects)
            root->AddChild(BuildMeshObject(record, p3dForm, description, baseLayer));
    }
    root->SetSourceDescription(name);
    // The table of named transforms was read and checked with the file; no object takes anything from it.
    return root;
}

CountedPtr<CPGameObject> DescriptionManager::BuildMeshObject(MeshObjectRecord& record, bool p3dForm,
                                                             DescriptionFile& description, int32_t baseLayer)
{
    CPGameObject* object = MakeObject(record.name, GameObjectKind::Mesh);
    CPPhysicData* physics = nullptr;
    // Only the newer form carries physics data; older-form objects have no physics part.
    if (p3dForm) {
        physics = new CPPhysicData(object);
        Own(physics);
        object->SetPhysicData(physics);
        physics->SetBoxMass(record.physics.size1, record.physics.size2, record.physics.size3, record.physics.mass);
        // Files store the rotation the other way round.
        const Quaternion rotation = QuaternionConjugate(record.rotation);
        object->SetPosition(record.position);
        object->SetRotation(rotation);
        physics->SetPosition(record.position);
        physics->SetRotation(rotation);
    }

    auto* render = new CPRenderObject(object);
    Own(render);
    object->SetRenderPart(render);
    // The vertices are copied into the world list before they are moved into the local list; in
    // the other order the world list would get a moved-from vector.
    render->WorldVertices() = record.vertices;
    render->LocalVertices() = std::move(record.vertices);
    render->Indices() = std::move(record.indices);
    if (p3dForm) {
        // The box comes from its corners. For example, min (0,0,0) and max (2,4,6) give centre
        // (1,2,3) and half extents (1,2,3).
        const Vector3 centre = (record.boxMinimum + record.boxMaximum) * 0.5f;
        const Vector3 half = (record.boxMaximum - record.boxMinimum) * 0.5f;
        object->SetBoundingVolume(BoundingVolume(centre, half));

        for (const MeshShapeRecord& shape : record.shapes) {
            // Type 0 is a box and type 1 a cylinder; shapes of any other type add nothing.
            if (shape.type == 0) {
                // The box centre is raised by half of size2 along z. For example, position z 1 and
                // size2 4 give a centre at z 3.
                const Vector3 centre{shape.position.x, shape.position.y, shape.position.z + shape.size2 / 2};
                physics->AddBox(centre, shape.rotation, shape.size1, shape.size2, shape.size3, shape.mass);
                // The collision box stands on its base like the physics box, turned by the conjugate rotation.
                BoundingVolume box({}, {shape.size1 / 2, shape.size3 / 2, shape.size2 / 2});
                box.m_local = MatrixRotationQuaternion(QuaternionConjugate(shape.rotation)) *
                              MatrixTranslation(centre.x, centre.y, centre.z);
                object->GetCollisionBoxes().push_back(box);
            } else if (shape.type == 1) {
                physics->AddCylinder(shape.position, QuaternionConjugate(shape.rotation), shape.diameter, shape.size2,
                                     shape.mass);
            }
        }
    } else {
        for (const MeshBoxRecord& box : record.boxes)
            object->GetCollisionBoxes().emplace_back(box.centre, box.halfExtents);
    }

    for (MeshObjectRecord& child : record.children)
        object->AddChild(BuildMeshObject(child, p3dForm, description, baseLayer));

    // Children are complete, materials included, before their parent's section is applied. Two objects of one
    // file may share a name, so the place in the file keeps their cached geometry apart.
    const std::string meshBufferName =
        m_currentMeshKey + "#" + std::to_string(record.preorderIndex) + ":" + record.name;
    ApplySection(*object, description.Section(record.name), baseLayer, meshBufferName);
    return object;
}

void DescriptionManager::AddSprites(CPGameObject* root, Kind kind, DescriptionFile& description, int32_t baseLayer)
{
    if (!root)
        return;
    // A sprite entry is "name,x,y,z,size,parent,dx,dy,dz,cone".
    for (const std::string& entry : description.sprites) {
        const std::vector<std::string> fields = SplitFields(entry, ",");
        const std::string& name = FieldAt(fields, 0);
        const std::string& parentName = FieldAt(fields, 5);
        CountedPtr<CPGameObject> parent;
        // An animated root takes a sprite only on a parent it can find, and drops it otherwise.
        // For the other kinds an unknown parent falls back to the root.
        if (kind == Kind::Animated) {
            if (parentName.empty() || parentName == root->GetName())
                parent = root;
            else
                parent = root->FindChild(parentName);
            if (!parent)
                continue;
        } else {
            parent = parentName.empty() ? CountedPtr<CPGameObject>(root) : root->FindChild(parentName);
            if (!parent)
                parent = root;
        }

        const float size = TextToFloat(FieldAt(fields, 4));
        CPGameObject* object = MakeObject(name, GameObjectKind::Sprite);
        auto* sprite = new CPSprite(size);
        Own(sprite);
        sprite->SetOwner(object);
        object->SetRenderPart(sprite);
        object->SetShadow(false);
        if (kind != Kind::Group)
            object->SetStatic(false);
        // The size is used as the half extent of a cube around the sprite; mesh sprites get no
        // such box here.
        if (kind != Kind::Mesh)
            object->SetBoundingVolume(BoundingVolume({}, {size, size, size}));
        // Direction and cone are read only when the cone field is present, and never for animated
        // roots.
        if (kind != Kind::Animated && !FieldAt(fields, 9).empty()) {
            sprite->m_direction = FieldsVector(fields, 6);
            sprite->m_cone = TextToFloat(FieldAt(fields, 9));
        }
        object->SetPosition(FieldsVector(fields, 1));
        // The section named after the sprite gives its material; the empty buffer name matters
        // only for the flametype report, since only meshes share buffers.
        ApplySection(*object, description.Section(name), baseLayer, {});
        parent->AddChild(object);
    }
}

void DescriptionManager::AddLights(CPGameObject* root, DescriptionFile& description)
{
    if (!root)
        return;
    // A light entry gives name in field 0, parent in 1, position in 3 to 5, colour in 6 to 8,
    // linear attenuation in 9 and range in 10.
    for (const std::string& entry : description.lights) {
        const std::vector<std::string> fields = SplitFields(entry, ",");
        const std::string& parentName = FieldAt(fields, 1);
        CountedPtr<CPGameObject> parent =
            parentName == root->GetName() ? CountedPtr<CPGameObject>(root) : root->FindChild(parentName);
        if (!parent)
            continue; // a light needs a parent it can name

        CPGameObject* object = MakeObject(FieldAt(fields, 0), GameObjectKind::Light);
        auto* light = new CPLight;
        Own(light);
        light->SetOwner(object);
        object->SetRenderPart(light);
        object->SetShadow(false);

        D3DLIGHT9& record = light->m_light;
        // Each light is a point light whose colour is used for diffuse, specular and ambient, with
        // alpha 0. Attenuation is linear only.
        record.Type = D3DLIGHT_POINT;
        const D3DCOLORVALUE colour{TextToFloat(FieldAt(fields, 6)), TextToFloat(FieldAt(fields, 7)),
                                   TextToFloat(FieldAt(fields, 8)), 0.0f};
        record.Diffuse = colour;
        record.Specular = colour;
        record.Ambient = colour;
        record.Range = TextToFloat(FieldAt(fields, 10));
        record.Attenuation0 = 0.0f;
        record.Attenuation1 = TextToFloat(FieldAt(fields, 9));
        record.Attenuation2 = 0.0f;

        // The range serves as the half extent of the light's box, so the box covers its reach.
        object->SetBoundingVolume(BoundingVolume({}, {record.Range, record.Range, record.Range}));
        object->SetPosition(FieldsVector(fields, 3));
        parent->AddChild(object);
    }
}

void DescriptionManager::AddLods(CPGameObject* root, DescriptionFile& description, int32_t baseLayer, int32_t depth)
{
    if (!root)
        return;
    // The object itself comes first; it is no variant, so nothing of it is owned or freed twice through this entry.
    root->GetLodList().push_back({root, 0});
    // A lod entry is "file,distance". "null" adds an entry without a variant. For example,
    // "car_lo.rdf,150" adds car_lo.rdf at 150.
    for (const std::string& entry : description.lods) {
        const std::vector<std::string> fields = SplitFields(entry, ",");
        const std::string& file = FieldAt(fields, 0);
        CountedPtr<CPGameObject> variant;
        // A variant loads one level deeper through LoadNested, so its objects join the current
        // made list and are freed with this tree.
        if (file != "null")
            variant = LoadNested(file, baseLayer, depth + 1, false);
        // The distance text is read as a float and turned into an int with saturation, so an
        // out-of-range value cannot overflow.
        root->GetLodList().push_back({variant, FloatToIntSaturated(TextToFloat(FieldAt(fields, 1)))});
    }
}

void DescriptionManager::AddParticleSystems(CPGameObject* root, DescriptionFile& description)
{
    if (!root)
        return;
    // A particle entry gives name in field 0, parent in 1, position in 2 to 4, period in 5, and
    // emitter names from field 6 onward.
    for (const std::string& entry : description.particleSystems) {
        const std::vector<std::string> fields = SplitFields(entry, ",");
        const std::string& name = FieldAt(fields, 0);
        // With weather 0 the three snow systems are not built at all.
        if (Config::weather == 0 && (name == "snow" || name == "snow2" || name == "snow3"))
            continue;
        const std::string& parentName = FieldAt(fields, 1);
        CountedPtr<CPGameObject> parent =
            parentName == root->GetName() ? CountedPtr<CPGameObject>(root) : root->FindChild(parentName);
        if (!parent)
            continue;

        CPGameObject* object = MakeObject(name, GameObjectKind::ParticleSystem);
        // The min keeps begin() + 6 within the vector; an entry of fewer than seven fields gets no
        // emitters.
        const std::vector<std::string> emitters(fields.begin() + std::min<size_t>(fields.size(), 6), fields.end());
        CPParticleSystem* system = CreateParticleSystem(object, emitters);
        Own(system);
        system->m_period = TextToFloat(FieldAt(fields, 5));
        object->SetRenderPart(system);
        object->SetShadow(false);
        // Every particle system gets a fixed box of half extent 0.5, whatever its emitters.
        object->SetBoundingVolume(BoundingVolume({}, {0.5f, 0.5f, 0.5f}));
        object->SetPosition(FieldsVector(fields, 2));
        parent->AddChild(object);
    }
}

void DescriptionManager::ParseMaterial(const CountedPtr<CPGameObject>& object, const DescriptionSection& section,
                                       int32_t baseLayer)
{
    if (!object)
        return;
    // Unlike BuildMeshObject, this name has no place in the file. For example, key "cars\a.p3d"
    // and object "hood" give "cars\a.p3d#:hood".
    ApplySection(*object, section, baseLayer, m_currentMeshKey + "#:" + object->GetName());
}

void DescriptionManager::ApplySection(CPGameObject& object, const DescriptionSection& section, int32_t baseLayer,
                                      const std::string& meshBufferName)
{
    // Effect and textures.
    std::string effect = Always(section, "effectfile");
    // texturefile1 is always first, as empty text when absent; texture 2 to 4 are added only when
    // present, so a missing texturefile2 does not leave a gap before texturefile3.
    std::vector<std::string> textures{Always(section, "texturefile1")};
    for (const char* key : {"texturefile2", "texturefile3", "texturefile4"}) {
        if (const std::string* texture = Find(section, key))
            textures.push_back(*texture);
    }

    // A description's shadow textures: a texture named after the object that, with its own effect, replaces the
    // object's look.
    if (m_shadowTexturesActive) {
        const std::string candidate = m_shadowTextureFolder + "\\" + object.GetName() + m_shadowTextureSuffix;
        if (OnDisk("Data\\Textures\\" + candidate)) {
            // The last three characters of the effect, normally ".fx", are cut off. For example,
            // "mesh.fx" with suffix "_s.fx" gives "mesh_s.fx".
            const std::string stem = effect.size() >= 3 ? effect.substr(0, effect.size() - 3) : std::string();
            const std::string candidateEffect = stem + m_shadowEffectSuffix;
            // The swap happens only when both the texture and the effect exist on disk; otherwise
            // the section's own look stays.
            if (OnDisk("Data\\Effects\\" + candidateEffect)) {
                textures.push_back(candidate);
                effect = candidateEffect;
            }
        }
    }

    // The layer is the section's type plus the base layer, with saturation. For example, type 3 on
    // base 10 gives layer 13.
    const int32_t layer = SaturatingAdd(TextToInt(Always(section, "type")), baseLayer);
    CountedPtr<CPMaterial> material = Material(layer, effect, textures);

    // Sprites and lights turn their shadow off before their section is applied, so they never get
    // a shadow material here.
    if (object.HasShadow()) {
        CountedPtr<CPMaterial> shadow =
            effect == "holey.fx" ? Material(16, "holey_shadow.fx", textures) : ShadowMaterial();
        object.SetShadowMaterial(shadow.Get());
    }

    IPObject* part = object.GetRenderPart().Get();
    // The part is cast to the type each kind uses. A part of another type, or a light or particle
    // kind, gets no material.
    switch (object.GetKind()) {
    case GameObjectKind::Mesh:
        if (auto* mesh = dynamic_cast<CPRenderObject*>(part))
            mesh->SetMaterial(material);
        break;
    case GameObjectKind::Animated:
        if (IPGamePart* animated = AsGamePart(part))
            animated->SetMaterial(material.Get());
        break;
    case GameObjectKind::Sprite:
        if (auto* sprite = dynamic_cast<CPSprite*>(part))
            sprite->SetMaterial(material);
        break;
    default:
        break;
    }

    if (const std::string* value = Find(section, "visible"))
        object.SetVisible(TextToInt(*value) != 0);
    if (const std::string* value = Find(section, "shadow"))
        object.SetShadow(TextToInt(*value) != 0);
    if (const std::string* value = Find(section, "param"))
        object.SetParamText(*value);
    if (const std::string* value = Find(section, "collision"))
        object.SetCollision(TextToInt(*value) != 0);
    if (const std::string* value = Find(section, "flametype")) {
        const int32_t index = TextToInt(*value);
        object.SetFlameIndex(index);
        // A flame the flames table lacks would only be found missing when the object is first set on fire.
        const auto& prototypeAt = GetGameObjectHooks().flamePrototype;
        // Negative indices are not checked against the table. The report set is static, so one
        // buffer name is reported once per program run, across all managers.
        if (index >= 0 && prototypeAt && !prototypeAt(index)) {
            static std::set<std::string> reported;
            if (reported.insert(meshBufferName).second)
                LogError("Descriptions: %s has flametype %d, which Data\\flames.dat does not hold; it cannot burn",
                         meshBufferName.c_str(), index);
            object.SetFlameIndex(-1);
        }
    }

    // The burning look: "<first texture's stem>_fire.tga", when there is one on disk.
    const std::string& first = Always(section, "texturefile1");
    // The stem ends at the first dot. For example, "wood.dds" gives "wood_fire.tga". A name
    // without a dot keeps all of it, and an absent texture gives "_fire.tga".
    const std::string fire = first.substr(0, first.find('.')) + "_fire.tga";
    if (OnDisk("Data\\Textures\\" + fire))
        object.SetFlameMaterial(Material(20, "holey.fx", {fire}).Get());

    if (const std::string* name = Find(section, "script")) {
        // A script is attached only when a script manager exists and knows the name.
        if (ScriptManager* scripts = GetScriptManager()) {
            if (CountedPtr<CPLuaScript> script = scripts->GetScript(*name))
                object.SetScript(CountedPtr<IPRunnable>(script.Get()));
        }
    }

    if (const std::string* value = Find(section, "vertexeffect")) {
        // The value holds ";"-separated effects. For example, "wave 1,2;scroll 0.5" gives kind
        // "wave" with parameters "1" and "2", then kind "scroll" with "0.5".
        for (const std::string& entry : SplitFields(*value, ";")) {
            // The kind and its parameters are separated by one space; a second space ends the parameters.
            const std::vector<std::string> words = SplitFields(entry, " ");
            std::unique_ptr<TextureAnimator> animator =
                CreateTextureAnimator(FieldAt(words, 0), SplitFields(FieldAt(words, 1), ","));
            if (!animator)
                continue;
            if (object.GetKind() == GameObjectKind::Mesh) {
                if (auto* mesh = dynamic_cast<CPRenderObject*>(part)) {
                    mesh->AddVertexEffect(std::move(animator));
                    // A vertex effect marks meshes and animated objects as not static; sprites
                    // keep their static flag.
                    object.SetStatic(false);
                }
            } else if (object.GetKind() == GameObjectKind::Animated) {
                if (auto* animated = dynamic_cast<CPAnimatedObject*>(part)) {
                    animated->AddVertexEffect(std::move(animator));
                    object.SetStatic(false);
                }
            } else if (object.GetKind() == GameObjectKind::Sprite) {
                if (auto* sprite = dynamic_cast<CPSprite*>(part))
                    sprite->AddVertexEffect(std::move(animator));
            }
        }
    } else if (object.GetKind() == GameObjectKind::Mesh) {
        auto* mesh = dynamic_cast<CPRenderObject*>(part);
        if (mesh && !mesh->IsStatic()) {
            mesh->ShareMeshBuffers(meshBufferName);
            mesh->SetStatic(true);
        }
    }

    // The value holds ";"-separated "animation name,file" entries; every object in the subtree
    // whose name the file has tracks for gets that track under the animation name.
    if (const std::string* value = Find(section, "animation")) {
        if (m_animationReaders.loadPartAnimations) {
            std::vector<CountedPtr<CPGameObject>> subtree;
            object.Collect(subtree);
            for (const std::string& entry : SplitFields(*value, ";")) {
                const std::vector<std::string> fields = SplitFields(entry, ",");
                auto tracks = m_animationReaders.loadPartAnimations(FieldAt(fields, 1));
                for (auto& [partName, track] : tracks)
                    Own(track.Get());
                for (const CountedPtr<CPGameObject>& target : subtree) {
                    const auto found = tracks.find(target->GetName());
                    if (found == tracks.end() || !found->second)
                        continue;
                    found->second->SetTarget(target.Get());
                    target->AddAnimation(FieldAt(fields, 0), CountedPtr<IPRunnable>(found->second.Get()));
                }
            }
        }
    }
}

CountedPtr<CPMaterial> DescriptionManager::Material(int32_t layer, const std::string& effect,
                                                   const std::vector<std::string>& textures)
{
    // A material source, when set, replaces the game's own materials for every material made here.
    if (m_materialSource)
        return m_materialSource->GetMaterial(layer, effect, textures);
    return GameMaterial(layer, effect, textures);
}

CountedPtr<CPMaterial> DescriptionManager::ShadowMaterial()
{
    if (m_materialSource)
        return m_materialSource->GetShadowMaterial();
    return GameShadowMaterial();
}
