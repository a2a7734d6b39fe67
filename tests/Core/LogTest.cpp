#include "Base/Log.h"

#include <gtest/gtest.h>

TEST(Log, DXErrorReportKeepsTheEngineForm)
{
    LogCapture capture;
    ReportDXError("Render\\PRender", 120, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique.");
    EXPECT_EQ(capture.Text(),
              "DXError if Render\\PRender on line 120\nD3DERR_NOTAVAILABLE\n"
              "This device does not support the queried technique.\n");
}

TEST(Log, StartAlwaysSucceedsAndTheLogIsOne)
{
    EXPECT_TRUE(GetLogFile()->Start());
    EXPECT_EQ(GetLogFile(), GetLogFile());
}

TEST(Log, ReportsWithoutCaptureGoToStandardError)
{
    testing::internal::CaptureStderr();
    GetLogFile()->Print(0, "\nScript Error!\n%s\n", "boom");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nScript Error!\nboom\n");
}
