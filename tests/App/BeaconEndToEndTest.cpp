// The game's own start-up on SDL's offscreen driver with a copy of the sample game folder: the sample script shows
// the beacon (its pixels differ from the empty corners of the last frame read back), and a test script hears its
// animation's report and stop.

#include "Base/Log.h"
#include "GameProgram.h"
#include "InProcessGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

class GlBeacon : public InProcessGame {
protected:
    void MakeGame() override { CopyBeaconGame(Game()); }
};

TEST_F(GlBeacon, TheSampleShowsTheBeaconAndEndsCleanly)
{
    // A settings file of three lines comes back with every setting.
    std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
        << "screenWidth = 800\r\nscreenHeight = 600\r\nfullScreen = 0\r\n";
    FrameProbe probe;
    std::vector<LoadingFrame> loading;
    EXPECT_EQ(RunGame(probe, [&loading](AppServices& services) { KeepLoadingFrames(services, loading); }), 0);
    EXPECT_GT(m_folder.Read("game/config.cfg").size(), 200u);

    ASSERT_EQ(probe.frame.size(), 800u * 600u);
    // Nothing is drawn in the corners: they still show the last loading screen (a frame clears only depth).
    ASSERT_FALSE(loading.empty());
    ASSERT_EQ(loading.back().pixels.size(), probe.frame.size());
    const D3DCOLOR corner = probe.At(2, 2);
    EXPECT_EQ(corner, loading.back().pixels[2 * 800 + 2]);
    EXPECT_EQ(probe.At(797, 597), loading.back().pixels[597 * 800 + 797]);
    // The beacon stands at (400, 300), at least 30 pixels each way, in its texture's amber.
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{375, 275}, std::pair{425, 325}}) {
        const D3DCOLOR pixel = probe.At(x, y);
        EXPECT_NE(pixel, corner) << x << "," << y;
        EXPECT_GT((pixel >> 16) & 0xFF, 0xC0u) << std::hex << pixel;
        EXPECT_LT(pixel & 0xFF, 0x60u) << std::hex << pixel;
    }
}

TEST_F(GlBeacon, APulseOfOneLoopReportsOnceThenStopsToItsListener)
{
    // Half a second a loop, frame 3 of 8 reported: one report comes before the stop. The run listens on for a
    // second of game time after the stop (or gives up after a minute) and ends before the shutdown's "release_all"
    // could be written.
    std::ofstream(Game() / "Data" / "Scripts" / "main.lua", std::ios::trunc) << R"(
local self = io.open("self.txt", "w")
self:write(PointerToString(globalObject))
self:close()
local out = io.open("commands.txt", "w")
local beacon = LoadRenderObject("beacon.rdf", 195)
SetPTransformation(beacon, 400, 300, 0, 0, 0, 0)
SetAnimation(beacon, "pulse", 1, 1, 3, globalObject)
local elapsed, sinceStop = 0, nil
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if out then
            out:write(command .. " " .. table.concat({GetCurrentParams(globalObject)}, ",") .. "\n")
        end
        if command == "animation_stopped" and not sinceStop then
            sinceStop = 0
        end
    end
    DrawDynamicObject(beacon)
    elapsed = elapsed + GetDeltaTime()
    if sinceStop then
        sinceStop = sinceStop + GetDeltaTime()
    end
    if out and ((sinceStop and sinceStop >= 1) or elapsed >= 60) then
        out:close()
        out = nil
        KillAllTasks()
    end
    Update()
end
)";
    // An animation reports its frame in a pass that draws it, so a pass that jumps over frames 3 to 7 (a busy
    // machine running a sanitizer build can take half a second over one) goes from a frame before the report
    // straight into the next loop: the stop comes, the report never does. The game's time comes from a clock held
    // here, a sixty-fourth of a second a reading, so that every frame is drawn however slowly the passes run.
    FrameProbe probe;
    EXPECT_EQ(RunGame(probe,
                      [](AppServices& services) {
                          services.timerClock = [reading = int64_t(0)]() mutable {
                              return reading += 1'000'000'000 / 64;
                          };
                      }),
              0);
    const std::string self = m_folder.Read("game/self.txt");
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(m_folder.Read("game/commands.txt"), "animation_report " + self + "\nanimation_stopped " + self + "\n");
}

} // namespace
