#pragma once
// How many reports one place in the program may write to standard error. A loop that fails the same way at every
// turn (a missing level asked for a hundred thousand times in one pass) would otherwise fill the log with one line
// and the terminal with megabytes of it. So each place (a report's format) has an allowance: kLogBurst reports at
// once, then kLogPerSecond more each second. What passes it is counted, not written, and the count is said, with
// the last report left out as its example, before the next report that is written. A place's first reports are
// always written, so a line that says what went wrong the first time is never lost.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

/// Reports one place may write at once.
constexpr int kLogBurst = 50;
/// Reports one place may write each second after its burst.
constexpr int kLogPerSecond = 5;

class LogRateBound {
public:
    /// Whether the report `report` from the place `source`, made at `seconds` (any clock that never goes back), is
    /// written. When it is, `notes` receives a line for each place whose reports were left out since it last wrote,
    /// to be written before the report.
    bool Admit(const void* source, double seconds, std::string_view report, std::string& notes);

private:
    struct Place {
        double allowance = kLogBurst; ///< reports it may write now
        double since = 0;             ///< when the allowance was last worked out
        uint64_t leftOut = 0;         ///< reports left out since the last note
        std::string example;          ///< the last of them, shortened
    };
    std::unordered_map<const void*, Place> m_places;
    size_t m_placesLeftOut = 0; ///< places whose leftOut is not zero
};
