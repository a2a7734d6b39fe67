#pragma once
// A step-counting rehearsal of the string library's pattern searches. The library's own matcher backtracks without
// limit and cannot be interrupted (a pattern such as ("a?"):rep(40)..("a"):rep(40) runs for ever), so every search
// a script asks for is first walked here with the same algorithm and a step limit; only a search that ends within
// the limit is then handed to the library, which gives the results. Pure C++: no Lua state is touched.

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PatternOutcome {
    Matched,
    NoMatch,
    Malformed,  ///< the library raises its own error when it reaches the same place
    OverBudget, ///< the step limit ran out first
    TooDeep,    ///< the pattern nests more items than the C stack may hold
};

/// One rehearsal: the outcome, the steps it took, and (for Gmatch) where the iterator's next search starts.
struct PatternRun {
    PatternOutcome outcome = PatternOutcome::NoMatch;
    uint64_t steps = 0;
    size_t next = 0;
};

/// Items of one pattern that may nest in the matcher; more would overflow the C stack of the library's matcher.
constexpr int kMaxPatternDepth = 1000;

/// string.find and string.match from the 0-based `init` (already clamped to the subject); `plain` for a find that
/// the library does without patterns.
PatternRun RehearseFind(std::string_view subject, std::string_view pattern, size_t init, bool plain,
                        uint64_t stepLimit) noexcept;
/// One call of a string.gmatch iterator whose search starts at `from`.
PatternRun RehearseGmatch(std::string_view subject, std::string_view pattern, size_t from,
                          uint64_t stepLimit) noexcept;
/// string.gsub with at most `maxReplacements` matches.
PatternRun RehearseGsub(std::string_view subject, std::string_view pattern, int64_t maxReplacements,
                        uint64_t stepLimit) noexcept;
