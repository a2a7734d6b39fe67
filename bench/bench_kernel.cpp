// The cost of one pass of the main loop over a typical number of tasks that do nothing: the loop's own
// overhead, paid every frame before any game work.

#include "Core/TaskKernel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct IdleTask : IPRunnable {
    void Update() override { benchmark::ClobberMemory(); }
    int32_t TaskKind() const override { return 1; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "IdleTask"; }
};

void BM_KernelPass20IdleTasks(benchmark::State& state)
{
    std::vector<std::unique_ptr<IdleTask>> tasks;
    TaskKernel kernel;
    const int32_t priorities[] = {10, 12, 12, 20, 100, 400, 500, 5000, 9000, 10000};
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(std::make_unique<IdleTask>());
        tasks.back()->SetPriority(priorities[i % 10]);
        kernel.AddTask(tasks.back().get());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kernel.Pass());
    kernel.KillAllTasks();
    kernel.Pass();
}
BENCHMARK(BM_KernelPass20IdleTasks);

} // namespace
