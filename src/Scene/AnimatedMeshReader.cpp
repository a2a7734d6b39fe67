#include "Scene/AnimatedMeshReader.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Scene/AnimatedObject.h"
#include "Scene/Animation.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/PartAnimation.h"
#include "Scene/PhysicData.h"

#include <cctype>
#include <memory>
#include <set>
#include <vector>

namespace {

// Records nested deeper than this make a file malformed: each level is a recursive call.
constexpr int32_t kMaxNesting = 64;
constexpr int32_t kNameBytes = 260;
constexpr int32_t kPoseBytes = 28;
constexpr int32_t kShapeBytes = 52;
constexpr int32_t kVertexBytes = 48;
// The least an object record can take: name, pose, two blocks, an empty animation, two counts.
constexpr int32_t kMinObjectBytes = kNameBytes + kPoseBytes + 2 * kShapeBytes + 8 + 8;
constexpr int32_t kKeyBytes = 52;

struct ShapeBlock {
    int32_t type = 0;
    float size1 = 0, size2 = 0, size3 = 0;
    Vector3 position;
    Quaternion rotation;
    float diameter = 0;
    float mass = 0;
};

Quaternion Conjugate(const Quaternion& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

int32_t Remaining(const DataFile& file)
{
    return file.GetLength() - file.GetPosition();
}

void Skip(DataFile& file, int32_t bytes)
{
    uint8_t scratch[1024];
    while (bytes > 0) {
        const int32_t n = bytes < int32_t(sizeof scratch) ? bytes : int32_t(sizeof scratch);
        file.Read(scratch, n);
        bytes -= n;
    }
}

/// The 260-byte name field: the text before its first zero byte (all 260 bytes when there is none).
std::string ReadName(DataFile& file, bool lowerCase)
{
    char field[kNameBytes];
    file.Read(field, kNameBytes);
    size_t length = 0;
    while (length < sizeof field && field[length] != '\0')
        ++length;
    std::string name(field, length);
    if (lowerCase) {
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

ShapeBlock ReadShape(DataFile& file)
{
    ShapeBlock s;
    s.type = file.ReadInt();
    s.size1 = file.ReadFloat();
    s.size2 = file.ReadFloat();
    s.size3 = file.ReadFloat();
    s.position = {file.ReadFloat(), file.ReadFloat(), file.ReadFloat()};
    s.rotation = {file.ReadFloat(), file.ReadFloat(), file.ReadFloat(), file.ReadFloat()};
    s.diameter = file.ReadFloat();
    s.mass = file.ReadFloat();
    return s;
}

/// A count of records of at least `recordBytes` each: false for one that is negative or cannot fit in the data.
bool CountFits(const DataFile& file, int32_t count, int32_t recordBytes)
{
    return !file.ReadFailed() && count >= 0 && count <= Remaining(file) / recordBytes;
}

/// Logs a message once per key for the whole run (a missing file is named once, not at every load).
void ReportOnce(const std::string& key, const std::string& message)
{
    static std::set<std::string> reported;
    if (reported.insert(key).second)
        LogError("%s", message.c_str());
}

/// The cache key: object name, "&", the entry's file text as written, and the record's place in its file, so
/// that two objects of one file that share a name keep their own frames.
std::string CacheKey(const std::string& name, const std::string& entryText, int32_t preorderIndex)
{
    return name + "&" + entryText + "#" + std::to_string(preorderIndex);
}

class AnimatedReader {
public:
    AnimatedReader(DataFile& file, DescriptionManager& manager, AnimationCache& cache)
        : m_file(file), m_manager(manager), m_cache(cache), m_entry(manager.m_currentAnimationFile)
    {
    }

    CPGameObject* ReadObject(DescriptionFile& description, int32_t baseLayer, const std::string& animationName,
                             int32_t depth);
    bool AddAnimations(CPGameObject& object, const std::string& animationName, int32_t depth);

private:
    bool Malformed(const char* what);
    CountedPtr<CPAnimation> Animation(const std::string& objectName);
    bool SkipObjectBody(int32_t depth);
    bool SkipAnimation();

    DataFile& m_file;
    DescriptionManager& m_manager;
    AnimationCache& m_cache;
    std::string m_entry;
    int32_t m_nextIndex = 0; ///< pre-order place of the next record in the file
};

bool AnimatedReader::Malformed(const char* what)
{
    LogError("Animated mesh %s is malformed: %s", m_file.GetPath().c_str(), what);
    return false;
}

CountedPtr<CPAnimation> AnimatedReader::Animation(const std::string& objectName)
{
    return m_cache.Get(CacheKey(objectName, m_entry, m_nextIndex++), m_file, m_manager.m_vertexColour);
}

CPGameObject* AnimatedReader::ReadObject(DescriptionFile& description, int32_t baseLayer,
                                         const std::string& animationName, int32_t depth)
{
    if (depth > kMaxNesting) {
        Malformed("objects nested too deep");
        return nullptr;
    }
    const std::string name = ReadName(m_file, true);
    Skip(m_file, kPoseBytes); // the pose is not applied: the object keeps a new object's pose
    const ShapeBlock physicsBlock = ReadShape(m_file);
    const ShapeBlock boundsBlock = ReadShape(m_file);
    if (m_file.ReadFailed()) {
        Malformed("an object record is cut short");
        return nullptr;
    }

    auto* object = new CPGameObject(name);
    m_manager.TakeOwnership(object);
    object->SetKind(GameObjectKind::Animated);
    CPPhysicData* physics = nullptr;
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

    CountedPtr<CPAnimation> animation = Animation(name);
    if (!animation) {
        Malformed("a morph animation is cut short or damaged");
        return nullptr;
    }
    part->AddAnimation(animationName, animation);

    if (boundsBlock.mass > 0.0f) {
        BoundingVolume box({}, {boundsBlock.size1 / 2, boundsBlock.size3 / 2, boundsBlock.size2 / 2});
        box.m_local = MatrixRotationQuaternion(Conjugate(boundsBlock.rotation)) *
                      MatrixTranslation(boundsBlock.position.x, boundsBlock.position.y,
                                        boundsBlock.position.z + boundsBlock.size2 / 2);
        object->SetBoundingVolume(box);
    } else {
        object->SetBoundingVolume(animation->GetBounds());
    }

    const int32_t shapeCount = m_file.ReadInt();
    if (shapeCount > 0 && !CountFits(m_file, shapeCount, kShapeBytes)) {
        Malformed("a shape count runs past the data");
        return nullptr;
    }
    for (int32_t i = 0; i < shapeCount; ++i) {
        const ShapeBlock shape = ReadShape(m_file);
        if (shape.type == 0) {
            const Vector3 centre{shape.position.x, shape.position.y, shape.position.z + shape.size2 / 2};
            // Without a mass the object has no physics part; its boxes still stop rays.
            if (physics)
                physics->AddBox(centre, shape.rotation, shape.size1, shape.size2, shape.size3, shape.mass);
            BoundingVolume box({}, {shape.size1 / 2, shape.size3 / 2, shape.size2 / 2});
            box.m_local = MatrixRotationQuaternion(Conjugate(shape.rotation)) *
                          MatrixTranslation(centre.x, centre.y, centre.z);
            object->GetCollisionBoxes().push_back(box);
        } else if (shape.type == 1 && physics) {
            physics->AddCylinder(shape.position, Conjugate(shape.rotation), shape.diameter, shape.size2, shape.mass);
        }
    }

    const int32_t childCount = m_file.ReadInt();
    if (childCount > 0 && !CountFits(m_file, childCount, kMinObjectBytes)) {
        Malformed("a child count runs past the data");
        return nullptr;
    }
    for (int32_t i = 0; i < childCount; ++i) {
        CPGameObject* child = ReadObject(description, baseLayer, animationName, depth + 1);
        if (!child)
            return nullptr;
        object->AddChild(child);
    }
    if (m_file.ReadFailed()) {
        Malformed("an object record is cut short");
        return nullptr;
    }

    m_manager.ParseMaterial(object, description.Section(name), baseLayer);
    return object;
}

bool AnimatedReader::SkipAnimation()
{
    const int32_t frameCount = m_file.ReadInt();
    if (!CountFits(m_file, frameCount, 8))
        return false;
    m_file.ReadFloat();
    for (int32_t i = 0; i < frameCount; ++i) {
        const int32_t vertexCount = m_file.ReadInt();
        if (!CountFits(m_file, vertexCount, kVertexBytes))
            return false;
        Skip(m_file, vertexCount * kVertexBytes);
        const int32_t indexCount = m_file.ReadInt();
        if (!CountFits(m_file, indexCount, 2))
            return false;
        Skip(m_file, indexCount * 2);
    }
    return !m_file.ReadFailed();
}

// Passes over a record that no object takes (its name already read), so that the records after it stay aligned.
bool AnimatedReader::SkipObjectBody(int32_t depth)
{
    if (depth > kMaxNesting)
        return Malformed("objects nested too deep");
    ++m_nextIndex;
    Skip(m_file, kPoseBytes + 2 * kShapeBytes);
    if (!SkipAnimation())
        return Malformed("a morph animation is cut short or damaged");
    const int32_t shapeCount = m_file.ReadInt();
    if (shapeCount > 0) {
        if (!CountFits(m_file, shapeCount, kShapeBytes))
            return Malformed("a shape count runs past the data");
        Skip(m_file, shapeCount * kShapeBytes);
    }
    const int32_t childCount = m_file.ReadInt();
    if (childCount > 0 && !CountFits(m_file, childCount, kMinObjectBytes))
        return Malformed("a child count runs past the data");
    for (int32_t i = 0; i < childCount; ++i) {
        ReadName(m_file, false);
        if (!SkipObjectBody(depth + 1))
            return false;
    }
    return !m_file.ReadFailed() || Malformed("an object record is cut short");
}

bool AnimatedReader::AddAnimations(CPGameObject& object, const std::string& animationName, int32_t depth)
{
    if (depth > kMaxNesting)
        return Malformed("objects nested too deep");
    Skip(m_file, kPoseBytes + 2 * kShapeBytes);
    CountedPtr<CPAnimation> animation = Animation(object.GetName());
    if (!animation)
        return Malformed("a morph animation is cut short or damaged");
    if (auto* part = dynamic_cast<CPAnimatedObject*>(object.GetRenderPart().Get()))
        part->AddAnimation(animationName, animation);

    const int32_t shapeCount = m_file.ReadInt();
    if (shapeCount > 0) {
        if (!CountFits(m_file, shapeCount, kShapeBytes))
            return Malformed("a shape count runs past the data");
        Skip(m_file, shapeCount * kShapeBytes);
    }
    const int32_t childCount = m_file.ReadInt();
    if (childCount > 0 && !CountFits(m_file, childCount, kMinObjectBytes))
        return Malformed("a child count runs past the data");
    for (int32_t i = 0; i < childCount; ++i) {
        // Names of further files are compared as stored, while the objects' names were lower-cased.
        const std::string name = ReadName(m_file, false);
        CountedPtr<CPGameObject> child = object.FindChild(name);
        if (!child) {
            ReportOnce("unmatched:" + m_file.GetPath() + ":" + name,
                       "Animated mesh " + m_file.GetPath() + ": no object named \"" + name +
                           "\" takes its record; it is skipped");
            if (!SkipObjectBody(depth + 1))
                return false;
            continue;
        }
        if (!AddAnimations(*child, animationName, depth + 1))
            return false;
    }
    return !m_file.ReadFailed() || Malformed("an object record is cut short");
}

} // namespace

CountedPtr<CPGameObject> ReadAnimatedObject(DataFile& file, DescriptionFile& description, int32_t baseLayer,
                                            const std::string& animationName)
{
    DescriptionManager* manager = GetDescriptionManager();
    AnimationCache* cache = GetAnimationCache();
    if (!manager || !cache) {
        LogError("Animated mesh %s: no %s to read it with", file.GetPath().c_str(),
                 manager ? "animation cache" : "description manager");
        return {};
    }
    AnimatedReader reader(file, *manager, *cache);
    return reader.ReadObject(description, baseLayer, animationName, 0);
}

void AddObjectAnimations(DataFile& file, CPGameObject& root, const std::string& animationName)
{
    DescriptionManager* manager = GetDescriptionManager();
    AnimationCache* cache = GetAnimationCache();
    if (!manager || !cache)
        return;
    AnimatedReader reader(file, *manager, *cache);
    reader.AddAnimations(root, animationName, 0);
}

std::unordered_map<std::string, CountedPtr<CPPartAnimation>> LoadPartAnimations(const std::string& fileName)
{
    std::unordered_map<std::string, CountedPtr<CPPartAnimation>> table;
    const std::string path = "Data\\Animations\\" + fileName;
    DataFile file(path);
    if (file.Load() != S_OK) {
        ReportOnce("missing:" + path, "Keyframe file " + path + " cannot be read; it adds no tracks");
        return table;
    }

    // Tracks are owned here until the whole file has been read, so that a damaged file leaves nothing behind
    // and a track replaced by a later one of the same name is freed.
    std::unordered_map<std::string, std::unique_ptr<CPPartAnimation>> tracks;
    bool malformed = false;
    const int32_t trackCount = file.ReadInt();
    // Each track holds at least its name's length and its key count.
    if (trackCount > 0 && !CountFits(file, trackCount, 8))
        malformed = true;
    for (int32_t t = 0; t < trackCount && !malformed; ++t) {
        std::string name = file.ReadString();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int32_t keyCount = file.ReadInt();
        if (file.ReadFailed() || (keyCount > 0 && !CountFits(file, keyCount, kKeyBytes))) {
            malformed = true;
            break;
        }
        std::vector<Matrix> matrices;
        std::vector<float> durations;
        for (int32_t k = 0; k < keyCount; ++k) {
            durations.push_back(file.ReadFloat());
            // The first three columns, column by column; the fourth stays (0, 0, 0, 1).
            Matrix key = MatrixIdentity();
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    key.m[row][column] = file.ReadFloat();
            matrices.push_back(key);
        }
        auto track = std::make_unique<CPPartAnimation>();
        track->SetKeys(matrices, durations);
        tracks[name] = std::move(track);
    }
    if (malformed || file.ReadFailed()) {
        LogError("Keyframe file %s is malformed: a count runs past the data; it adds no tracks", path.c_str());
        return table;
    }
    for (auto& [name, track] : tracks)
        table[name] = track.release();
    return table;
}

void InstallAnimationReaders(DescriptionManager& manager)
{
    AnimationReaders readers;
    readers.readAnimatedObject = ReadAnimatedObject;
    readers.addObjectAnimations = AddObjectAnimations;
    readers.loadPartAnimations = LoadPartAnimations;
    manager.SetAnimationReaders(std::move(readers));
}
