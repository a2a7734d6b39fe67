#include "Base/ScopedRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Gauge;
Gauge* g_gauge = nullptr;

/// A singleton as the engine's are: a member before the registration, which its destructor body still uses.
struct Gauge {
    explicit Gauge(std::string* seenAtEnd = nullptr) : m_seenAtEnd(seenAtEnd), m_registration(&g_gauge, this, "Gauge")
    {
    }
    ~Gauge()
    {
        if (m_seenAtEnd)
            *m_seenAtEnd = g_gauge == this ? "itself" : "something else";
    }

    std::string* m_seenAtEnd;
    ScopedRegistration<Gauge> m_registration;
};

} // namespace

TEST(ScopedRegistration, TheGetterFindsTheObjectFromItsMadeMembersToItsDestructorBody)
{
    std::string seenAtEnd;
    {
        Gauge gauge(&seenAtEnd);
        EXPECT_EQ(g_gauge, &gauge);
    }
    EXPECT_EQ(seenAtEnd, "itself");
    EXPECT_EQ(g_gauge, nullptr);
}

TEST(ScopedRegistration, ASecondWhileTheFirstLivesIsReportedAndKeepsTheSlotWhenTheFirstGoes)
{
    auto first = std::make_unique<Gauge>();
    LogCapture log;
    auto second = std::make_unique<Gauge>();
    EXPECT_EQ(g_gauge, second.get());
    EXPECT_TRUE(log.Contains("Gauge: a second one was made while the first lives")) << log.Text();

    first.reset();
    EXPECT_EQ(g_gauge, second.get());
    second.reset();
    EXPECT_EQ(g_gauge, nullptr);

    // The other way round: the first is not found again once the second is gone.
    first = std::make_unique<Gauge>();
    second = std::make_unique<Gauge>();
    second.reset();
    EXPECT_EQ(g_gauge, nullptr);
    first.reset();
    EXPECT_EQ(g_gauge, nullptr);
}

TEST(ScopedRegistration, OneAfterAnotherIsNotReportedAndANullSlotRegistersNothing)
{
    LogCapture log;
    { Gauge gauge; }
    { Gauge gauge; }
    EXPECT_EQ(log.Text(), "");

    // As a base class's registration is when its derived class has a getter of its own: the slot stays as it was.
    Gauge gauge;
    { ScopedRegistration<Gauge> none(nullptr, &gauge, "Gauge"); }
    EXPECT_EQ(g_gauge, &gauge);
    EXPECT_EQ(log.Text(), "");
}
