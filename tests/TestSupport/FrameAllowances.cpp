// Built into every test program: each test starts with a frame's whole folder-listing allowance, as the game does
// after each frame it draws. Without it the listings of every test in a program would share one frame's allowance,
// and a test's outcome would depend on which tests ran before it.

#include "Platform/FileSystem/FolderListing.h"

#include <gtest/gtest.h>

namespace {

class FreshFrameForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { BeginFolderListingFrame(); }
};

const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFrameForEachTest);
    return true;
}();

} // namespace
