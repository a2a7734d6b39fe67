/*
 * These tests drive the ring of vertex and index buffer pairs against a null device that counts
 * live resources, records calls with their arguments, and fails chosen calls on request. Create
 * makes one pair per slot. Lock hands out the current pair, or a named one, and Unlock moves the
 * ring on. OnLostDevice and OnResetDevice drop the buffers and make them again. The last test
 * checks the order in which device-loss listeners are told.
 */
#include "Render/IVertexBuffer.h"

#include "Base/Log.h"
#include "NullDeviceFixture.h"
#include "Platform/Gfx/GfxResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using IVertexBufferTest = NullDeviceFixture;

TEST_F(IVertexBufferTest, EachUnlockMovesToTheNextPairAndWraps)
{
    // Four pairs, so the ring should hold eight live device resources.
    CPIVertexBuffer ring(4);
    ASSERT_TRUE(ring.Create(false, 0, 0));
    EXPECT_EQ(8u, m_device->LiveResourceCount());
    // With the default sizes, each vertex takes 48 bytes and each index 2 bytes.
    EXPECT_EQ(CPIVertexBuffer::kDefaultVertexCapacity * 48u, ring.VertexBuffer(3)->Length());
    EXPECT_EQ(CPIVertexBuffer::kDefaultIndexCapacity * 2u, ring.IndexBuffer(3)->Length());
    std::vector<int> used;
    // Five lock and unlock cycles over four pairs show the wrap back to pair 0.
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(ring.Lock(0, 0, true, -1));
        used.push_back(ring.Current());
        EXPECT_FALSE(ring.Lock(0, 0, true, -1)) << "a second lock before the unlock";
        ring.Unlock(true);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0}), used);
    EXPECT_TRUE(m_device->HasCall("VertexBuffer::Lock", "0, 0, 0x2800")) << "dynamic pairs lock with discard";

    // A pair index of 2 makes pair 2 the current one. The next Unlock then moves on to pair 3, not
    // to the slot after the old current one.
    ASSERT_TRUE(ring.Lock(0, 0, true, 2));
    EXPECT_EQ(2, ring.Current());
    EXPECT_NE(nullptr, ring.m_vertexWrite);
    ring.Unlock(true);
    EXPECT_EQ(3, ring.Current());
    ring.Unlock(true); // unlocked already: nothing moves
    EXPECT_EQ(3, ring.Current());
}

TEST_F(IVertexBufferTest, SecondCreateFailsAndOnlyResetsTheCurrentPair)
{
    CPIVertexBuffer ring(2);
    // This builds static pairs of 100 vertices and 300 indices. The following lock cycle moves the
    // current pair to 1.
    ASSERT_TRUE(ring.Create(true, 100, 300));
    ring.Lock(0, 0, true, -1);
    ring.Unlock(true);
    ASSERT_EQ(1, ring.Current());
    // The second Create is refused. It still moves the current pair back to 0, and the four
    // buffers, the static kind and the capacities all stay.
    EXPECT_FALSE(ring.Create(false, 0, 0));
    EXPECT_EQ(0, ring.Current());
    EXPECT_EQ(4u, m_device->LiveResourceCount());
    EXPECT_TRUE(ring.IsStatic());
    EXPECT_EQ(100, ring.VertexCapacity());
    // 10 vertices at 48 bytes each give the 480 in the expected vertex lock. 30 indices at 2 bytes
    // each give the 60 in the index lock.
    ASSERT_TRUE(ring.Lock(10, 30, true, -1));
    EXPECT_TRUE(m_device->HasCall("VertexBuffer::Lock", "0, 480, 0x800")) << "static pairs lock without discard";
    EXPECT_TRUE(m_device->HasCall("IndexBuffer::Lock", "0, 60, 0x800"));
    ring.Unlock(true);
}

TEST_F(IVertexBufferTest, DeviceLossWhileLockedUnlocksBeforeReleasing)
{
    CPIVertexBuffer ring(2);
    ASSERT_TRUE(ring.Create(false, 0, 0));
    ASSERT_TRUE(ring.Lock(0, 0, true, 1));
    // Calls are cleared here so that the checks below see only the unlocks made by OnLostDevice.
    m_device->ClearCalls();
    ring.OnLostDevice();
    EXPECT_FALSE(ring.IsLocked());
    EXPECT_EQ(1, ring.Current()) << "the loss does not move the ring";
    EXPECT_TRUE(m_device->HasCall("VertexBuffer::Unlock"));
    EXPECT_TRUE(m_device->HasCall("IndexBuffer::Unlock"));
    EXPECT_EQ(0u, m_device->LiveResourceCount());
    // After the loss, locking is refused because the buffers are gone. The device itself is lost
    // and reset only afterwards.
    EXPECT_FALSE(ring.Lock(0, 0, true, -1)) << "no buffers until the reset";

    D3DPRESENT_PARAMETERS params = m_device->PresentParameters();
    m_device->LoseDevice();
    ASSERT_EQ(D3D_OK, m_device->Reset(&params));
    ring.OnResetDevice();
    // The reset starts the ring over at pair 0 and makes every pair again at the default capacity.
    EXPECT_EQ(0, ring.Current());
    EXPECT_EQ(CPIVertexBuffer::kDefaultVertexCapacity * 48u, ring.VertexBuffer(1)->Length());
    EXPECT_TRUE(ring.Lock(0, 0, true, -1));
    ring.Unlock(true);
}

TEST_F(IVertexBufferTest, FailedCreationsAndLocksLeaveNothingLockedOrHalfUsed)
{
    CPIVertexBuffer ring(2);
    LogCapture log;
    // Only the first index buffer fails to create, so pair 0 gets no index buffer. Pair 1 is
    // complete.
    m_device->FailNext("CreateIndexBuffer", 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(ring.Create(false, 0, 0));
    // The logged error names both its source and the device's error code.
    EXPECT_TRUE(log.Contains("Render\\PIVertexBuffer")) << log.Text();
    EXPECT_TRUE(log.Contains("D3DERR_OUTOFVIDEOMEMORY"));
    EXPECT_EQ(3u, m_device->LiveResourceCount()) << "the other buffers are still created";
    EXPECT_FALSE(ring.Lock(0, 0, true, 0)) << "pair 0 has no index buffer";
    EXPECT_TRUE(ring.Lock(0, 0, true, 1));
    ring.Unlock(true);

    // The vertex half of pair 1 locks, and then the index half fails. Lock must undo the vertex
    // half.
    m_device->FailNext("IndexBuffer::Lock");
    EXPECT_FALSE(ring.Lock(0, 0, true, 1));
    EXPECT_FALSE(ring.IsLocked());
    EXPECT_FALSE(ring.VertexBuffer(1)->IsLocked()) << "the vertex half is unlocked again";
}

// Each Recorder appends "lost" or "reset" with its name to a log it holds by reference. The log
// must therefore outlive every Recorder.
struct Recorder : DeviceResourceListener {
    Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnLostDevice() override { m_log.push_back("lost " + m_name); }
    void OnResetDevice() override { m_log.push_back("reset " + m_name); }
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(DeviceResourceListener, NotifiedInOrderOfConstructionWhileTheyLive)
{
    std::vector<std::string> log;
    Recorder a(log, "a");
    auto b = std::make_unique<Recorder>(log, "b");
    Recorder c(log, "c");
    BroadcastLostDevice();
    // B is destroyed between the two broadcasts, so only A and C are told of the reset.
    b.reset();
    BroadcastResetDevice();
    EXPECT_EQ((std::vector<std::string>{"lost a", "lost b", "lost c", "reset a", "reset c"}), log);
}

} // namespace
