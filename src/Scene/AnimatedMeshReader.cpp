/*
 * Reads animated mesh files, which hold a tree of object records. Each record has a 260-byte name,
 * a pose, a physics block and a bounds block of 52 bytes each, a morph animation, a list of shapes
 * and a count of child records that follow it. ReadAnimatedObject turns a file into a new object
 * tree with physics, collision boxes, bounds and materials, handing each made object to the
 * description manager. AddObjectAnimations walks a further file of the same layout and attaches
 * its animations to an existing tree, matching children by name. Animations come from the shared
 * cache, keyed by each record's pre-order place, which both read and skipped records advance.
 */
#include "Scene/AnimatedMeshReader.h"

#include "Base/Log.h"
#include "Core/BoundedReader.h"
#include "Core/DataFile.h"
#include "Scene/AnimatedObject.h"
#include "Scene/Animation.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/MeshFile.h"
#include "Scene/PartAnimation.h"
#include "Scene/PhysicData.h"

#include <cctype>

namespace {

// Records nested deeper than this make a file malformed: each level is a recursive call.
constexpr int32_t kMaxNesting = 64;
constexpr size_t kNameBytes = 260;
constexpr size_t kPoseBytes = 28;
// A shape block is a 32-bit type and twelve floats, so 13 × 4 = 52 bytes. The smallest object
// record is therefore 260 + 28 + 104 + 8 + 8 = 408 bytes.
constexpr size_t kShapeBytes = 52;
// The least an object record can take: name, pose, two blocks, an empty animation, two counts.
constexpr size_t kMinObjectBytes = kNameBytes + kPoseBytes + 2 * kShapeBytes + 8 + 8;

/// The 260-byte name field: the text before its first zero byte (all 260 bytes when there is none).
std::string ReadName(BoundedReader& in, bool lowerCase)
{
    const uint8_t* field = in.Take(kNameBytes);
    // A field that is not there gives an empty name.
    if (!field)
        return std::string();
    size_t length = 0;
    while (length < kNameBytes && field[length] != '\0')
        ++length;
    std::string name(reinterpret_cast<const char*>(field), length);
    // The unsigned cast keeps bytes above 127 within the range tolower accepts.
    if (lowerCase) {
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

MeshShapeRecord ReadShape(BoundedReader& in)
{
    MeshShapeRecord s;
    const uint8_t* p = in.Take(kShapeBytes);
    // A block that is not there leaves the default record.
    if (!p)
        return s;
    // Field n is the float at byte 4n: size1 at 4, the position at 16 to 24, the rotation at 28 to
    // 40, the diameter at 44 and the mass at 48.
    auto f = [p](int field) { return BoundedReader::LoadFloat(p + 4 * field); };
    s.type = static_cast<int32_t>(BoundedReader::LoadU32(p));
    s.size1 = f(1);
    s.size2 = f(2);
    s.size3 = f(3);
    s.position = {f(4), f(5), f(6)};
    s.rotation = {f(7), f(8), f(9), f(10)};
    s.diameter = f(11);
    s.mass = f(12);
    return s;
}

/// The cache key: object name, "&", the entry's file as the file system matches it (every spelling of one file
/// shares its frames), and the record's place in its file, so that two objects of one file that share a name keep
/// their own frames.
std::string CacheKey(const std::string& name, const std::string& entryText, int32_t preorderIndex)
{
    // Example: object "wheel" with entry E at index 2 gives "wheel&E#2".
    return name + "&" + entryText + "#" + std::to_string(preorderIndex);
}

class AnimatedReader {
public:
    // m_entry comes from the manager's current animation file, not from this DataFile's path.
    AnimatedReader(DataFile& file, DescriptionManager& manager, AnimationCache& cache)
        : m_file(file), m_in(file.Reader()), m_manager(manager), m_cache(cache),
          m_entry(CanonicalGamePath(manager.m_currentAnimationFile))
    {
    }

    CPGameObject* ReadObject(DescriptionFile& description, int32_t baseLayer, const std::string& animationName,
                             int32_t depth);
    bool AddAnimations(CPGameObject& object, const std::string& animationName, int32_t depth);

private:
    bool Malformed(const char* what);
    CountedPtr<CPAnimation> Animation(const std::string& objectName);
    bool SkipObjectBody(int32_t depth);

    DataFile& m_file;
    BoundedReader& m_in; ///< the file's
    DescriptionManager& m_manager;
    AnimationCache& m_cache;
    std::string m_entry;
    int32_t m_nextIndex = 0; ///< pre-order place of the next record in the file
};

bool AnimatedReader::Malformed(const char* what)
{
    // Logs the file's path and returns false, so callers can return its result directly.
    LogError("Animated mesh %s is malformed: %s", m_file.GetPath().c_str(), what);
    return false;
}

CountedPtr<CPAnimation> AnimatedReader::Animation(const std::string& objectName)
{
    // The post-increment gives this record the current index and then moves on, so the root takes
    // 0 and each later record takes the next index in pre-order.
    return m_cache.Get(CacheKey(objectName, m_entry, m_nextIndex++), m_file, m_manager.m_vertexColour);
}

CPGameObject* AnimatedReader::ReadObject(DescriptionFile& description, int32_t baseLayer,
                                         const std::string& animationName, int32_t depth)
{
    // Nesting beyond 64 is refused before recursing further, which bounds the call depth.
    if (depth > kMaxNesting) {
        Malformed("objects nested too deep");
        return nullptr;
    }
    const std::string name = ReadName(m_in, true);
    m_in.Skip(kPoseBytes); // the pose is not applied: the object keeps a new object's pose
    const MeshShapeRecord physicsBlock = ReadShape(m_in);
    const MeshShapeRecord boundsBlock = ReadShape(m_in);
    if (m_in.Failed()) {
        Malformed("an object record is cut short");
        return nullptr;
    }

    // Each created object is handed to the manager at once, before any of the checks below can
    // return null.
    auto* object = new CPGameObject(name);
    m_manager.TakeOwnership(object);
    object->SetKind(GameObjectKind::Animated);
    CPPhysicData* physics = nullptr;
    // Only a physics block with positive mass gives the object a physics part; its three sizes and
    // mass set a box mass.
    if (physicsBlock.mass > 0.0f) {
        physics = new CPPhysicData(object);
        m_manager.TakeOwnership(physics);
        object->SetPhysicData(physics);
        physics->SetBoxMass(physicsBlock.size1, physicsBlock.size2, physicsBlock.size3, physicsBlock.mass);
    }
    auto* part = new CPAnimatedObject;
    m_manager.TakeOwnership(part);
    part->SetOwner(object);
    object->SetRenderPart(part);

    // The animation is taken before the shapes and children are read, so this record's cache index
    // comes before its children's.
    CountedPtr<CPAnimation> animation = Animation(name);
    if (!animation) {
        Malformed("a morph animation is cut short or damaged");
        return nullptr;
    }
    part->AddAnimation(animationName, animation);

    // A bounds block with positive mass gives an explicit box; otherwise the animation's own
    // bounds are used.
    if (boundsBlock.mass > 0.0f) {
        // The half sizes go in the order size1, size3, size2. The rotation is conjugated, and the
        // translation lifts z by half of size2: size2 = 4 at z = 1 gives 3.
        BoundingVolume box({}, {boundsBlock.size1 / 2, boundsBlock.size3 / 2, boundsBlock.size2 / 2});
        box.m_local = MatrixRotationQuaternion(QuaternionConjugate(boundsBlock.rotation)) *
                      MatrixTranslation(boundsBlock.position.x, boundsBlock.position.y,
                                        boundsBlock.position.z + boundsBlock.size2 / 2);
        object->SetBoundingVolume(box);
    } else {
        object->SetBoundingVolume(animation->GetBounds());
    }

    const int32_t shapeCount = m_in.ReadInt();
    // Fits checks the count against the remaining data before the loop reads any shape.
    if (shapeCount > 0 && !m_in.Fits(shapeCount, kShapeBytes)) {
        Malformed("a shape count runs past the data");
        return nullptr;
    }
    for (int32_t i = 0; i < shapeCount; ++i) {
        const MeshShapeRecord shape = ReadShape(m_in);
        // Type 0 is a box: it always becomes a collision box, and also a physics box when there is
        // a physics part. Type 1 adds a cylinder only with a physics part. Other types are passed
        // over.
        if (shape.type == 0) {
            const Vector3 centre{shape.position.x, shape.position.y, shape.position.z + shape.size2 / 2};
            // Without a mass the object has no physics part; its boxes still stop rays.
            if (physics)
                physics->AddBox(centre, shape.rotation, shape.size1, shape.size2, shape.size3, shape.mass);
            BoundingVolume box({}, {shape.size1 / 2, shape.size3 / 2, shape.size2 / 2});
            box.m_local = MatrixRotationQuaternion(QuaternionConjugate(shape.rotation)) *
                          MatrixTranslation(centre.x, centre.y, centre.z);
            object->GetCollisionBoxes().push_back(box);
        } else if (shape.type == 1 && physics) {
            physics->AddCylinder(shape.position, QuaternionConjugate(shape.rotation), shape.diameter, shape.size2,
                                 shape.mass);
        }
    }

    const int32_t childCount = m_in.ReadInt();
    // Each child needs at least 408 bytes, so the child count is checked against the remaining
    // data before any recursion.
    if (childCount > 0 && !m_in.Fits(childCount, kMinObjectBytes)) {
        Malformed("a child count runs past the data");
        return nullptr;
    }
    for (int32_t i = 0; i < childCount; ++i) {
        CPGameObject* child = ReadObject(description, baseLayer, animationName, depth + 1);
        // A failing child fails the whole tree; the objects made so far stay with the manager.
        if (!child)
            return nullptr;
        object->AddChild(child);
    }
    if (m_in.Failed()) {
        Malformed("an object record is cut short");
        return nullptr;
    }

    // The material comes from the description section named after the lower-cased object name,
    // once all children are in place.
    m_manager.ParseMaterial(object, description.Section(name), baseLayer);
    return object;
}

// Passes over a record that no object takes (its name already read), so that the records after it stay aligned.
bool AnimatedReader::SkipObjectBody(int32_t depth)
{
    if (depth > kMaxNesting)
        return Malformed("objects nested too deep");
    // A skipped record still takes its pre-order index, so the records after it keep the cache
    // keys they would get if read.
    ++m_nextIndex;
    m_in.Skip(kPoseBytes + 2 * kShapeBytes);
    // The animation has no fixed size, so CPAnimation walks past it.
    if (!CPAnimation::SkipRecord(m_in))
        return Malformed("a morph animation is cut short or damaged");
    const int32_t shapeCount = m_in.ReadInt();
    if (shapeCount > 0) {
        if (!m_in.Fits(shapeCount, kShapeBytes))
            return Malformed("a shape count runs past the data");
        m_in.Skip(static_cast<size_t>(shapeCount) * kShapeBytes);
    }
    const int32_t childCount = m_in.ReadInt();
    if (childCount > 0 && !m_in.Fits(childCount, kMinObjectBytes))
        return Malformed("a child count runs past the data");
    for (int32_t i = 0; i < childCount; ++i) {
        // Child names are read only to move past them.
        ReadName(m_in, false);
        if (!SkipObjectBody(depth + 1))
            return false;
    }
    // Malformed returns false, so this yields true only when the reader has not failed, and logs
    // otherwise.
    return !m_in.Failed() || Malformed("an object record is cut short");
}

bool AnimatedReader::AddAnimations(CPGameObject& object, const std::string& animationName, int32_t depth)
{
    if (depth > kMaxNesting)
        return Malformed("objects nested too deep");
    // Starts after the record's name. The pose and both blocks are skipped because the existing
    // objects keep theirs.
    m_in.Skip(kPoseBytes + 2 * kShapeBytes);
    // The key uses the existing object's lower-cased name, together with m_entry and this record's
    // index.
    CountedPtr<CPAnimation> animation = Animation(object.GetName());
    if (!animation)
        return Malformed("a morph animation is cut short or damaged");
    // Only an animated render part takes the animation. For any other part it is still read, which
    // keeps the reader and the indices in step.
    if (auto* part = dynamic_cast<CPAnimatedObject*>(object.GetRenderPart().Get()))
        part->AddAnimation(animationName, animation);

    const int32_t shapeCount = m_in.ReadInt();
    if (shapeCount > 0) {
        if (!m_in.Fits(shapeCount, kShapeBytes))
            return Malformed("a shape count runs past the data");
        m_in.Skip(static_cast<size_t>(shapeCount) * kShapeBytes);
    }
    const int32_t childCount = m_in.ReadInt();
    if (childCount > 0 && !m_in.Fits(childCount, kMinObjectBytes))
        return Malformed("a child count runs past the data");
    for (int32_t i = 0; i < childCount; ++i) {
        // Names of further files are compared as stored, while the objects' names were lower-cased.
        const std::string name = ReadName(m_in, false);
        CountedPtr<CPGameObject> child = object.FindChild(name);
        if (!child) {
            // The key makes the report appear once per file and name. The record is then skipped
            // so the siblings after it stay aligned.
            m_manager.ReportOnce("unmatched:" + m_file.GetPath() + ":" + name,
                       "Animated mesh " + m_file.GetPath() + ": no object named \"" + name +
                           "\" takes its record; it is skipped");
            if (!SkipObjectBody(depth + 1))
                return false;
            continue;
        }
        if (!AddAnimations(*child, animationName, depth + 1))
            return false;
    }
    return !m_in.Failed() || Malformed("an object record is cut short");
}

} // namespace

CountedPtr<CPGameObject> ReadAnimatedObject(DataFile& file, DescriptionFile& description, int32_t baseLayer,
                                            const std::string& animationName)
{
    DescriptionManager* manager = GetDescriptionManager();
    AnimationCache* cache = GetAnimationCache();
    if (!manager || !cache) {
        // Names whichever is missing, and names the description manager when both are.
        LogError("Animated mesh %s: no %s to read it with", file.GetPath().c_str(),
                 manager ? "animation cache" : "description manager");
        return {};
    }
    AnimatedReader reader(file, *manager, *cache);
    // Starts at depth 0 and pre-order index 0; a null result becomes an empty pointer.
    return reader.ReadObject(description, baseLayer, animationName, 0);
}

void AddObjectAnimations(DataFile& file, CPGameObject& root, const std::string& animationName)
{
    DescriptionManager* manager = GetDescriptionManager();
    AnimationCache* cache = GetAnimationCache();
    // Without a manager or cache nothing is read or logged. A malformed file is only logged, and
    // the tree keeps whatever animations were added before the error.
    if (!manager || !cache)
        return;
    AnimatedReader reader(file, *manager, *cache);
    reader.AddAnimations(root, animationName, 0);
}

void InstallAnimationReaders(DescriptionManager& manager)
{
    AnimationReaders readers;
    // The manager reaches these three readers only through this table.
    readers.readAnimatedObject = ReadAnimatedObject;
    readers.addObjectAnimations = AddObjectAnimations;
    readers.loadPartAnimations = LoadPartAnimations;
    manager.SetAnimationReaders(std::move(readers));
}
