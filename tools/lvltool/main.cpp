// lvltool: checks race level files and rewrites the sample level.
//   lvltool dump FILE [--single]
//       validates FILE as a level load does and lists what each object and spline becomes
//   lvltool sample GAME [--name N] [--enemies K] [--checkpoints K] [--straight S] [--radius R] [--reversed]
//       rewrites GAME/Data/Levels/<N>.lvl (level1 unless named) as the sample builder writes it

#include "Level/LevelFile.h"
#include "Level/LevelPlan.h"
#include "Core/TextNumbers.h"
#include "levelwriter/LevelWriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fputs("usage: lvltool dump FILE [--single]\n"
               "       lvltool sample GAME [--name N] [--enemies K] [--checkpoints K] [--straight S] [--radius R]"
               " [--reversed]\n",
               stderr);
    // Exit code 2 sets bad usage apart from read, parse or write failures, which return 1.
    return 2;
}

std::string Describe(const ObjectPlan& plan)
{
    char number[64];
    switch (plan.rule) {
    case ObjectRule::Player: return "player";
    case ObjectRule::Enemy: return "enemy";
    case ObjectRule::Skip: return "skip";
    case ObjectRule::LeftPost: return "left-post";
    case ObjectRule::RightPost: return "right-post";
    case ObjectRule::Source: return "source \"" + plan.key + "\"";
    // Check rules print their number as the file's text, while checkpoint objects below print it
    // as a float to two decimals.
    case ObjectRule::Check: return "check \"" + plan.numberText + "\" \"" + plan.description + "\"";
    case ObjectRule::Object:
        if (plan.checkpoint) {
            std::snprintf(number, sizeof number, " checkpoint %.2f", double(plan.number));
            return "object \"" + plan.description + "\"" + number;
        }
        return "object \"" + plan.description + "\"" + (plan.arrow ? " arrow" : "");
    }
    // Reached only for a rule value outside the cases above; it prints an empty description.
    return {};
}

int Dump(const std::string& path, bool single)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lvltool: %s: cannot be read\n", path.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Only a bad stream counts as a failed read; reaching the end of the file is expected.
    if (in.bad()) {
        std::fprintf(stderr, "lvltool: %s: cannot be read\n", path.c_str());
        return 1;
    }
    LevelFileData file;
    LevelPlan plan;
    std::string reason;
    // Planning runs only after a successful parse, and `reason` holds the message from whichever
    // step failed.
    if (!ParseLevelFile(bytes.data(), bytes.size(), file, reason) || !PlanLevel(file, single, plan, reason)) {
        std::fprintf(stderr, "lvltool: %s: %s\n", path.c_str(), reason.c_str());
        return 1;
    }
    // Each file object is paired with the plan entry at the same index.
    for (size_t i = 0; i < file.objects.size(); ++i)
        std::printf("object %zu \"%s\" %s\n", i, file.objects[i].name.c_str(), Describe(plan.objects[i]).c_str());
    for (const auto& s : plan.splines)
        std::printf("spline \"%s\" closed %d segments %zu length %.2f nodes %zu\n", s->splineName.c_str(),
                    s->closed ? 1 : 0, s->segments.size(), double(s->totalLength), s->RingSize());
    // "ok" is printed only when every object and spline has been listed.
    std::puts("ok");
    return 0;
}

bool Number(const char* text, float& value)
{
    // `value` is left unchanged when the text is not a whole number.
    const auto parsed = WholeTextToFloat(text);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

int Sample(int argc, char** argv)
{
    const std::string game = argv[2];
    std::string name = "level1";
    levelwriter::SampleOptions options;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag that needs a value fails when it is the last argument, and the message then adds
        // "(or its value)".
        const bool hasValue = i + 1 < argc;
        float value = 0;
        if (arg == "--reversed") {
            options.reversed = true;
        } else if (arg == "--name" && hasValue) {
            name = argv[++i];
        } else if ((arg == "--enemies" || arg == "--checkpoints") && hasValue && Number(argv[i + 1], value) &&
                   value >= 0 && value <= 100 && value == float(int(value))) {
            (arg == "--enemies" ? options.enemies : options.checkpoints) = int(value);
            ++i;
        } else if ((arg == "--straight" || arg == "--radius") && hasValue && Number(argv[i + 1], value) &&
                   value > 12 && value <= 100000) {
            (arg == "--straight" ? options.straight : options.radius) = value;
            ++i;
        } else {
            std::fprintf(stderr, "lvltool: bad argument \"%s\"%s\n", arg.c_str(), hasValue ? "" : " (or its value)");
            return Usage();
        }
    }
    // The name is checked only after every option has been parsed, so a bad option is reported
    // first.
    if (!IsLevelName(name)) {
        std::fprintf(stderr, "lvltool: \"%s\" is not a level name\n", name.c_str());
        return 1;
    }
    std::string error;
    if (!levelwriter::WriteSampleLevel(game, error, name, options)) {
        std::fprintf(stderr, "lvltool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // dump takes exactly FILE or FILE --single; any other extra argument prints the usage.
    if (argc >= 3 && std::strcmp(argv[1], "dump") == 0) {
        if (argc == 3)
            return Dump(argv[2], false);
        if (argc == 4 && std::strcmp(argv[3], "--single") == 0)
            return Dump(argv[2], true);
        return Usage();
    }
    if (argc >= 3 && std::strcmp(argv[1], "sample") == 0)
        return Sample(argc, argv);
    return Usage();
}
