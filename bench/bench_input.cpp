// The input task's pass when nothing changed, as every frame of a race pays it, beside a copy of the two key
// tables it compares (the least a pass can do).

#include "Input/Input.h"
#include "Platform/FileSystem/PathResolver.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class StillDevices final : public InputSource {
public:
    void SetAcquired(bool) override {}
    void SetRelativeMotion(bool) override {}
    MouseState ReadMouse() override { return {}; }
    void ReadKeyboard(KeyStates& keys) override { keys = m_keys; }

private:
    KeyStates m_keys = {};
};

void BM_InputUpdateNothingChanged(benchmark::State& state)
{
    // The task starts only with its bindings: a game folder holding a typical Actions.cfg.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vx_bench_input";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Actions.cfg") << "fire;Fire;Space;false\r\nturbo;Turbo;LCtrl;false\r\n"
                                             "left;Left;Left;false\r\nright;Right;Right;false\r\n";
    const std::filesystem::path oldRoot = GetPathResolver().Root();
    GetPathResolver().SetRoot(folder);
    {
        CNInput input([] { return std::make_unique<StillDevices>(); });
        if (!input.Start())
            state.SkipWithError("the input task did not start");
        for (auto _ : state) {
            input.Update();
            benchmark::ClobberMemory();
        }
    }
    GetPathResolver().SetRoot(oldRoot);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_InputUpdateNothingChanged);

void BM_ReferenceCopyKeyTables(benchmark::State& state)
{
    KeyStates current = {}, previous = {}, read = {};
    for (auto _ : state) {
        previous = current;
        benchmark::DoNotOptimize(previous.data());
        current = read;
        benchmark::DoNotOptimize(std::memcmp(previous.data(), current.data(), current.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceCopyKeyTables);

} // namespace
