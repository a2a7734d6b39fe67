#pragma once
// How many reports one place in the program may write to standard error. A loop that fails the same way at every
// turn (a missing level asked for a hundred thousand times in one pass) would otherwise fill the log with one line
// and the terminal with megabytes of it. So each place (a report's format) has an allowance: kLogBurst reports at
// once, then kLogPerSecond more each second. What passes it is counted, not written, and the count is said, with
// the last report left out as its example, before the next report that is written. A place's first reports are
// always written, so a line that says what went wrong the first time is never lost.
// Many places failing at once must not add up to a flood either: the log as a whole writes kLogAllBurst reports at
// once and kLogAllPerSecond a second (past each place's first report, which always gets through), a report carries
// the notes of at most kLogNotesAtOnce places and one line for the rest, and past kLogPlaces places the others share
// one allowance. So what reaches standard error in a second has one bound however many places report.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

/// Reports one place may write at once.
constexpr int kLogBurst = 50;
/// Reports one place may write each second after its burst.
constexpr int kLogPerSecond = 5;
/// Reports all places together may write at once, past each one's first.
constexpr int kLogAllBurst = 200;
/// Reports all places together may write each second after that burst.
constexpr int kLogAllPerSecond = 20;
/// Places whose left-out reports a written report notes one by one; the others it counts in one line.
constexpr int kLogNotesAtOnce = 4;
/// Places given an allowance of their own; the ones past it share one.
constexpr size_t kLogPlaces = 1024;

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
    /// Says, into `notes`, what the places and the whole left out, and forgets it.
    void TakeNotes(std::string& notes);

    std::unordered_map<const void*, Place> m_places;
    size_t m_placesLeftOut = 0;       ///< places whose leftOut is not zero
    double m_allowance = kLogAllBurst; ///< reports all places may write now, past their first
    double m_since = 0;               ///< when m_allowance was last worked out
    bool m_started = false;           ///< m_since has been set
    uint64_t m_allLeftOut = 0;        ///< reports the whole's allowance left out since the last note
};
