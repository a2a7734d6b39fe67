/*
 * Exercises the reference-counted object base, the counting smart pointer, the runnable task state
 * and the live-object registry, using small stack-allocated subclasses. Counts are checked right
 * after each call, so the tests pin down the exact arithmetic of AddRef, Release and pointer
 * assignment, not just object lifetime.
 */
#include "Core/Object.h"

#include <gtest/gtest.h>

namespace {

struct Thing : IPObject {
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Thing"; }
};

struct Other : IPObject {
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Other"; }
};

struct Task : IPRunnable {
    void Update() override {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Task"; }
    int32_t TaskKind() const override { return 3; }
};

} // namespace

// Release is expected to drop the count straight to zero, from 2 here, and to leave the object
// alive. That is why a stack object can be used and why a second Release stays at zero.
TEST(Object, ReleaseSetsTheCountToZeroAndNeverDestroys)
{
    Thing thing;
    EXPECT_EQ(thing.UseCount(), 0);
    thing.AddRef();
    thing.AddRef();
    EXPECT_EQ(thing.UseCount(), 2);
    thing.Release();
    EXPECT_EQ(thing.UseCount(), 0);
    thing.Release();
    EXPECT_EQ(thing.UseCount(), 0);
    EXPECT_EQ(thing.TypeName(), "Thing");
}

TEST(Object, CountedPointerAssignment)
{
    Thing a, b;
    CountedPtr<Thing> p(&a);
    EXPECT_EQ(a.UseCount(), 1);
    p = &a; // self-assignment: released to 0, then added back to 1
    EXPECT_EQ(a.UseCount(), 1);
    p = &b;
    EXPECT_EQ(a.UseCount(), 0);
    EXPECT_EQ(b.UseCount(), 1);
    {
        CountedPtr<Thing> copy = p;
        EXPECT_EQ(b.UseCount(), 2);
        EXPECT_TRUE(copy == p);
    }
    EXPECT_EQ(b.UseCount(), 0); // the copy's destruction released it outright

    CountedPtr<Thing> empty;
    empty = CountedPtr<Thing>(); // nothing to release or add
    EXPECT_FALSE(empty);
}

TEST(Object, TaskStartStop)
{
    Task task;
    // 5000 is the priority a task reports before anything sets it.
    EXPECT_EQ(task.Priority(), 5000);
    task.Stop(); // never started: killed, not running
    EXPECT_TRUE(task.IsKilled());
    EXPECT_FALSE(task.IsRunning());
    // Start succeeds on a stopped task and clears the killed flag that Stop set.
    EXPECT_TRUE(task.Start());
    EXPECT_FALSE(task.IsKilled());
    task.SetKilled(true);
    EXPECT_FALSE(task.Start()); // refused while running, killed left as it was
    EXPECT_TRUE(task.IsKilled());
    task.Stop();
    EXPECT_TRUE(task.Start());
    EXPECT_FALSE(task.Clone());
    CollectGarbage();
    CollectGarbage();
}

TEST(Object, RegistryChecksLifeAndClass)
{
    const void* handle = nullptr;
    {
        Thing thing;
        // The handle is the IPObject base address; LookupObject then checks both that the address
        // is live and that the object is of the requested class.
        handle = static_cast<IPObject*>(&thing);
        EXPECT_EQ(LookupObject<Thing>(handle), &thing);
        EXPECT_EQ(LookupObject<IPObject>(handle), &thing);
        EXPECT_EQ(LookupObject<Other>(handle), nullptr); // wrong class
        int forged = 0;
        EXPECT_EQ(LookupObject<Thing>(&forged), nullptr);
    }
    // Once the scope ends the destructor has run, so the same address no longer counts as live.
    EXPECT_FALSE(IsLiveObject(handle)); // stale
    EXPECT_EQ(LookupObject<Thing>(nullptr), nullptr);
}
