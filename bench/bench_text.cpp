// Throughput of the text path every data file takes: ReadLine over a loaded file, then splitting each line.
// A level's description files total a few megabytes, so this must stay well above 50 MB/s.

#include "Core/TextReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 4 MB shaped like the game's description files: sections, key/value lines, quoted names, comments.
std::string MakeText()
{
    std::string text;
    for (int block = 0; text.size() < 4u << 20; ++block) {
        text += "// object block " + std::to_string(block) + "\r\n";
        text += "[object_" + std::to_string(block) + "]\r\n";
        text += "  mesh = \"Data\\Meshes\\crate_" + std::to_string(block % 97) + ".msh\"\r\n";
        text += "\tposition = 12.5 -3.25 " + std::to_string(block) + ".0\r\n";
        text += "rotation = 0 0 1.5707963\r\n";
        text += "material = 3, wood, \"dark oak\", 0.25, 1\r\n";
        text += "/* disabled\r\nflags = 7\r\n*/\r\n";
        text += "\r\n";
    }
    return text;
}

void BM_ReadAndTokenize(benchmark::State& state)
{
    const std::string text = MakeText();
    std::string line;
    std::string token;
    for (auto _ : state) {
        TextReader reader(text.data(), static_cast<int32_t>(text.size()));
        size_t fields = 0;
        while (reader.ReadLine(line)) {
            StringTokenizer tokenizer(line, " ", true);
            while (tokenizer.NextToken(token))
                ++fields;
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAndTokenize)->Unit(benchmark::kMillisecond);

void BM_ReadLineOnly(benchmark::State& state)
{
    const std::string text = MakeText();
    std::string line;
    for (auto _ : state) {
        TextReader reader(text.data(), static_cast<int32_t>(text.size()));
        size_t lines = 0;
        while (reader.ReadLine(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLineOnly)->Unit(benchmark::kMillisecond);

} // namespace
