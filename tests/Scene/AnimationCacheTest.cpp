/*
 * Tests the animation cache, which reads morph animation records from a data file and shares one
 * animation per entry name. Each test writes bytes built by the support helpers into a temporary
 * game folder and opens them as a DataFile through File(). It then passes that file to
 * AnimationCache::Get, which reads or skips the record and leaves the file position after it. Find
 * looks an entry up without reading. Animations enter the cache themselves when constructed and
 * leave it when destroyed.
 */
#include "Scene/Animation.h"
#include "Scene/AnimationCache.h"

#include "AnimationTestSupport.h"
#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

using namespace animtest;

namespace {

class AnimationCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points path lookups at the temporary folder and drops any pack archives, so every file a
        // test opens comes from what it wrote there.
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
    }

    /// A loaded file holding the given bytes.
    DataFile& File(const std::string& bytes)
    {
        m_dir.Write("Data/Meshes/anim.bin", bytes);
        // The name uses backslashes while the write used slashes, and the resolver rooted in SetUp
        // finds the same file. Each call replaces m_file, so a DataFile reference from an earlier
        // call must not be used after the next call.
        m_file = std::make_unique<DataFile>("Data\\Meshes\\anim.bin", kAnimationFileLimit);
        EXPECT_EQ(m_file->Load(), S_OK);
        return *m_file;
    }

    TempDir m_dir;
    std::unique_ptr<DataFile> m_file;
    AnimationCache m_cache;
};

TEST_F(AnimationCacheTest, FrameTimeIsInUnitsOf2400thsAndFramesKeepTheirOrder)
{
    // 24 units of 1/2400 s give a frame time of 0.01 s, and 100 frames of that give a duration of
    // 1.0 s.
    CountedPtr<CPAnimation> animation = m_cache.Get("body&run.anm", File(MorphRecord(TriangleFrames(100), 24).Text()),
                                                    0xFFFFFFFF);
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->IsLoaded());
    EXPECT_FLOAT_EQ(animation->GetFrameTime(), 0.01f);
    EXPECT_NEAR(animation->GetDuration(), 1.0f, 1e-5f);
    ASSERT_EQ(animation->GetFrameCount(), 100);
    // Frame 7 of TriangleFrames is moved 7 along x, so its second vertex sits at (8, 0, 0); this
    // shows frames keep their file order.
    const MorphFrame& frame = animation->GetFrames()[7];
    EXPECT_EQ(frame.number, 7);
    ASSERT_EQ(frame.vertices.size(), 3u);
    EXPECT_EQ(frame.vertices[1].position, (Vector3{8, 0, 0}));
    EXPECT_EQ(frame.vertices[1].normal, (Vector3{0, 0, 1}));
    EXPECT_EQ(frame.vertices[1].diffuse, 0xFFFFFFFFu); // the loader's vertex colour replaces the stored one
    EXPECT_EQ(frame.vertices[1].specular, 0x55667788u);
    EXPECT_EQ(frame.vertices[1].uv0.y, 0.75f);
    EXPECT_EQ(frame.indices, (std::vector<uint16_t>{0, 1, 2}));
    // A successful read leaves the position at the record's end, which here is the end of the
    // file.
    EXPECT_EQ(m_file->GetPosition(), m_file->GetLength());
}

TEST_F(AnimationCacheTest, SecondGetSharesTheAnimationAndSkipsTheRecord)
{
    // Two records under one name: the second differs, and is only passed over.
    Bytes bytes = MorphRecord(TriangleFrames(2), 24);
    const size_t firstEnd = bytes.Size();
    // The second record follows the first, and a marker int after it shows where skipping stops.
    bytes.Raw(MorphRecord(TriangleFrames(5), 48).Text()).Int(0x1234);
    DataFile& file = File(bytes.Text());

    CountedPtr<CPAnimation> first = m_cache.Get("body&idle.anm", file);
    EXPECT_EQ(static_cast<size_t>(file.GetPosition()), firstEnd);
    // With the same name the cached animation comes back, and the second record, with a different
    // frame count and time, is skipped unread, so the marker is next.
    CountedPtr<CPAnimation> second = m_cache.Get("body&idle.anm", file);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetFrameCount(), 2);
    EXPECT_FLOAT_EQ(first->GetFrameTime(), 0.01f);
    EXPECT_EQ(file.ReadInt(), 0x1234);

    // Another letter case of the entry text is another name, read again.
    CountedPtr<CPAnimation> other = m_cache.Get("body&IDLE.anm", File(MorphRecord(TriangleFrames(3), 24).Text()));
    EXPECT_NE(other.Get(), first.Get());
    EXPECT_EQ(other->GetFrameCount(), 3);
}

TEST_F(AnimationCacheTest, BoundsStartFromLopsidedCornersAndAreZeroWithoutVertices)
{
    // One frame of two vertices whose x lies far below -500,000, so the box's maximum x cannot
    // come from them.
    CountedPtr<CPAnimation> far =
        m_cache.Get("far", File(MorphRecord({{{{-600000, 1, 2}, {-700000, 3, 4}}, {}}}, 24).Text()));
    ASSERT_TRUE(far);
    const BoundingVolume& box = far->GetBounds();
    // Maximum x keeps its start value of -500,000; the other components come from the vertices.
    EXPECT_FLOAT_EQ(box.m_centre.x + box.m_halfExtents.x, -500000.0f);
    EXPECT_FLOAT_EQ(box.m_centre.x - box.m_halfExtents.x, -700000.0f);
    EXPECT_FLOAT_EQ(box.m_centre.y + box.m_halfExtents.y, 3.0f);
    EXPECT_FLOAT_EQ(box.m_centre.z - box.m_halfExtents.z, 2.0f);

    // Two frames with no vertices still load, and the box stays all zero.
    CountedPtr<CPAnimation> empty = m_cache.Get("empty", File(MorphRecord({{}, {}}, 24).Text()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetFrameCount(), 2);
    EXPECT_EQ(empty->GetBounds().m_centre, (Vector3{}));
    EXPECT_EQ(empty->GetBounds().m_halfExtents, (Vector3{}));
}

TEST_F(AnimationCacheTest, TrianglesWithIndicesPastTheirFrameAreDropped)
{
    LogCapture log;
    CountedPtr<CPAnimation> animation =
        m_cache.Get("bad", File(MorphRecord({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3, 2, 1, 0, 1}}},
                                            24).Text()));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->GetFrames()[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_TRUE(log.Contains("bad"));
}

TEST_F(AnimationCacheTest, ShortOrMalformedRecordsFailAndLeaveTheAnimationEmpty)
{
    const Bytes good = MorphRecord(TriangleFrames(3), 24);
    struct Case {
        std::string what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Prefixes at every 7 bytes, from the empty file upward, each cut somewhere inside the record.
    for (size_t n = 0; n < good.Size(); n += 7)
        cases.push_back({"prefix of " + std::to_string(n) + " bytes", good.Text().substr(0, n)});
    cases.push_back({"one byte short", good.Text().substr(0, good.Size() - 1)});
    cases.push_back({"negative frame count", Bytes().Int(-1).Float(24).Text()});
    // Counts that fit in an int but promise more data than the file holds must fail.
    cases.push_back({"frame count past the data", Bytes().Int(0x7fffffff).Float(24).Int(0).Int(0).Text()});
    cases.push_back({"negative vertex count", Bytes().Int(1).Float(24).Int(-3).Int(0).Text()});
    cases.push_back({"vertex count past the data", Bytes().Int(1).Float(24).Int(0x7fffffff).Int(0).Text()});
    cases.push_back({"index count past the data", Bytes().Int(1).Float(24).Int(0).Int(0x40000000).Text()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        DataFile& file = File(c.bytes);
        // A failed read returns null but still leaves an entry under the name, empty and not
        // loaded.
        EXPECT_FALSE(m_cache.Get("cut", file));
        CPAnimation* animation = m_cache.Find("cut");
        ASSERT_NE(animation, nullptr);
        EXPECT_FALSE(animation->IsLoaded());
        EXPECT_TRUE(animation->GetFrames().empty());
        EXPECT_EQ(animation->GetFrameCount(), 0);
        EXPECT_TRUE(log.Contains("cut"));
        // Even on failure the position never moves past the file's end.
        EXPECT_LE(file.GetPosition(), file.GetLength());
    }

    // Once loaded, a record that is cut short is still refused while being skipped.
    LogCapture log;
    ASSERT_TRUE(m_cache.Get("whole", File(good.Text())));
    // The name is already loaded, so this record two bytes short is only skipped, yet the skip
    // still fails and the loaded animation is kept.
    EXPECT_FALSE(m_cache.Get("whole", File(good.Text().substr(0, good.Size() - 2))));
    EXPECT_TRUE(m_cache.Find("whole")->IsLoaded());
}

TEST_F(AnimationCacheTest, AnimationsFileThemselvesAndLeaveTheirOwnEntryOnly)
{
    {
        // Constructing an animation enters it in the cache under its name.
        CPAnimation own("a");
        EXPECT_EQ(m_cache.Find("a"), &own);
        {
            CPAnimation replacing("a");
            EXPECT_EQ(m_cache.Find("a"), &replacing);
            // Putting the first one back means the inner one's destructor finds an entry that is
            // not its own.
            m_cache.Enter("a", &own);
        }
        EXPECT_EQ(m_cache.Find("a"), &own); // the replaced one left an entry that was not its own
    }
    // Destroying the owner of the entry removes it.
    EXPECT_EQ(m_cache.Find("a"), nullptr);
    EXPECT_EQ(GetAnimationCache(), &m_cache);
}

} // namespace
