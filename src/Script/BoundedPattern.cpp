#include "Script/BoundedPattern.h"

#include <cctype>
#include <cstring>

// The walk must take the same path as the library's matcher, item by item, or its step count would say nothing
// about the library's time. So it keeps the library's quirks: the pattern ends at its first NUL byte, the subject is
// read as if a NUL byte followed it (a frontier sees it), and a back-reference to a position capture never matches.

namespace {

constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kOpenCapture = -1;
constexpr ptrdiff_t kPositionCapture = -2;
/// Places skipped by Candidate that cost one step.
constexpr uint64_t kSkippedPerStep = 8;
/// The longest bracket class that Candidate looks for; a longer one is tried place by place, at its full cost.
constexpr ptrdiff_t kMaxSkipClass = 64;

/// Ends the walk from any depth; caught where the walk began, never outside this file.
struct Stop {
    PatternOutcome why;
};

class Walk {
public:
    Walk(std::string_view subject, std::string_view pattern, uint64_t stepLimit)
        : m_begin(subject.data()), m_end(subject.data() + subject.size()), m_pattern(pattern.data()),
          m_patternEnd(pattern.data() + strnlen(pattern.data(), pattern.size())), m_limit(stepLimit)
    {
    }

    /// The end of a match of the pattern from `p` at subject offset `at`, or null.
    const char* MatchAt(size_t at, const char* p)
    {
        m_captures = 0;
        return Match(m_begin + at, p, 0);
    }

    /// Makes Candidate skip the places where the pattern from `p` cannot start: possible when its first item is
    /// one character (a literal, '.', a %-class or a short bracket class) that must be there at least once.
    void PrepareSkip(const char* p)
    {
        if (p == m_patternEnd || *p == '(' || *p == ')' || *p == '$')
            return;
        const char* itemEnd = p + 1;
        if (*p == '%') {
            if (p + 1 == m_patternEnd || p[1] == 'b' || p[1] == 'f' || std::isdigit(Byte(p[1])))
                return;
            itemEnd = p + 2;
        } else if (*p == '[') {
            // A malformed class is left to the walk, which reports it where the library would.
            const char* q = p + 1;
            if (q < m_patternEnd && *q == '^')
                ++q;
            do {
                if (q == m_patternEnd)
                    return;
                if (*q++ == '%' && q < m_patternEnd)
                    ++q;
            } while (q == m_patternEnd || *q != ']');
            itemEnd = q + 1;
            if (itemEnd - p > kMaxSkipClass)
                return;
        }
        if (itemEnd < m_patternEnd && std::strchr("*?-", *itemEnd))
            return;
        m_first = p;
        m_firstEnd = itemEnd;
        std::memset(m_canStart, kUnknown, sizeof m_canStart);
    }

    /// The first place from `at` where the prepared pattern could start (the subject's end when none). Scanning
    /// for it is many times cheaper than trying the pattern at each place, and is charged so.
    size_t Candidate(size_t at)
    {
        if (!m_first)
            return at;
        const size_t from = at;
        while (at < Size() && !CanStart(Byte(m_begin[at])))
            ++at;
        Charge((at - from) / kSkippedPerStep);
        return at;
    }

    void Charge(uint64_t steps)
    {
        m_steps += steps;
        if (m_steps > m_limit)
            throw Stop{PatternOutcome::OverBudget};
    }

    uint64_t Steps() const { return m_steps; }
    const char* Begin() const { return m_begin; }
    size_t Size() const { return size_t(m_end - m_begin); }
    const char* Pattern() const { return m_pattern; }
    const char* PatternEnd() const { return m_patternEnd; }

private:
    struct Capture {
        const char* start;
        ptrdiff_t length;
    };

    static int Byte(char c) { return static_cast<unsigned char>(c); }
    int At(const char* s) const { return s < m_end ? Byte(*s) : 0; }

    [[noreturn]] static void Malformed() { throw Stop{PatternOutcome::Malformed}; }

    /// The item after the single-character item at `p`.
    const char* ItemEnd(const char* p) const
    {
        const char first = *p++;
        if (first == '%') {
            if (p == m_patternEnd)
                Malformed();
            return p + 1;
        }
        if (first == '[') {
            if (p < m_patternEnd && *p == '^')
                ++p;
            // The first member is taken whatever it is, so "[]]" holds a ']'.
            do {
                if (p == m_patternEnd)
                    Malformed();
                const char member = *p++;
                if (member == '%' && p < m_patternEnd)
                    ++p;
            } while (p == m_patternEnd || *p != ']');
            return p + 1;
        }
        return p;
    }

    static bool InClass(int c, int letter)
    {
        bool in = false;
        switch (std::tolower(letter)) {
        case 'a': in = std::isalpha(c); break;
        case 'c': in = std::iscntrl(c); break;
        case 'd': in = std::isdigit(c); break;
        case 'l': in = std::islower(c); break;
        case 'p': in = std::ispunct(c); break;
        case 's': in = std::isspace(c); break;
        case 'u': in = std::isupper(c); break;
        case 'w': in = std::isalnum(c); break;
        case 'x': in = std::isxdigit(c); break;
        case 'z': in = c == 0; break;
        default: return letter == c;
        }
        return std::isupper(letter) ? !in : in;
    }

    /// Whether `c` is in the set from '[' at `open` to its ']' at `close`.
    static bool InSet(int c, const char* open, const char* close)
    {
        const char* p = open + 1;
        bool wanted = true;
        if (*p == '^') {
            wanted = false;
            ++p;
        }
        for (; p < close; ++p) {
            if (*p == '%') {
                ++p;
                if (InClass(c, Byte(*p)))
                    return wanted;
            } else if (p + 2 < close && p[1] == '-') {
                if (Byte(p[0]) <= c && c <= Byte(p[2]))
                    return wanted;
                p += 2;
            } else if (Byte(*p) == c) {
                return wanted;
            }
        }
        return !wanted;
    }

    static bool ItemMatches(int c, const char* p, const char* itemEnd)
    {
        switch (*p) {
        case '.': return true;
        case '%': return InClass(c, Byte(p[1]));
        case '[': return InSet(c, p, itemEnd - 1);
        default: return Byte(*p) == c;
        }
    }

    /// The steps of testing one character against a class: its length, a step for every few members read.
    static uint64_t ClassSteps(const char* open, const char* close) { return uint64_t(close - open) / 4; }

    /// Whether the single-character item at `p` matches at `s`. A bracket class is read member by member, so its
    /// length counts in steps: one class of a hundred thousand characters is no cheap item.
    bool MatchesHere(const char* s, const char* p, const char* itemEnd)
    {
        if (s >= m_end)
            return false;
        if (*p == '[')
            Charge(ClassSteps(p, itemEnd));
        return ItemMatches(Byte(*s), p, itemEnd);
    }

    /// Whether `c` is in the class from '[' at `open` to its ']' at `close`, charging the class's length.
    bool InSetCharged(int c, const char* open, const char* close)
    {
        Charge(ClassSteps(open, close));
        return InSet(c, open, close);
    }

    const char* Match(const char* s, const char* p, int depth)
    {
        if (depth > kMaxPatternDepth)
            throw Stop{PatternOutcome::TooDeep};
        for (;;) {
            Charge(1);
            if (p == m_patternEnd)
                return s;
            const char* next = p + 1 < m_patternEnd ? p + 1 : m_patternEnd;
            switch (*p) {
            case '(':
                if (next < m_patternEnd && *next == ')')
                    return OpenCapture(s, p + 2, kPositionCapture, depth);
                return OpenCapture(s, p + 1, kOpenCapture, depth);
            case ')':
                return CloseCapture(s, p + 1, depth);
            case '$':
                if (p + 1 == m_patternEnd)
                    return s == m_end ? s : nullptr;
                break;
            case '%':
                if (next == m_patternEnd)
                    break; // ItemEnd reports it
                if (*next == 'b') {
                    s = Balanced(s, p + 2);
                    if (!s)
                        return nullptr;
                    p += 4;
                    continue;
                }
                if (*next == 'f') {
                    p += 2;
                    if (p == m_patternEnd || *p != '[')
                        Malformed();
                    const char* itemEnd = ItemEnd(p);
                    const int previous = s == m_begin ? 0 : Byte(s[-1]);
                    if (InSetCharged(previous, p, itemEnd - 1) || !InSetCharged(At(s), p, itemEnd - 1))
                        return nullptr;
                    p = itemEnd;
                    continue;
                }
                if (std::isdigit(Byte(*next))) {
                    s = BackReference(s, Byte(*next));
                    if (!s)
                        return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            const char* itemEnd = ItemEnd(p);
            const char suffix = itemEnd < m_patternEnd ? *itemEnd : '\0';
            switch (suffix) {
            case '?': {
                if (MatchesHere(s, p, itemEnd))
                    if (const char* found = Match(s + 1, itemEnd + 1, depth + 1))
                        return found;
                p = itemEnd + 1;
                continue;
            }
            case '*':
                return Longest(s, p, itemEnd, depth);
            case '+':
                return MatchesHere(s, p, itemEnd) ? Longest(s + 1, p, itemEnd, depth) : nullptr;
            case '-':
                return Shortest(s, p, itemEnd, depth);
            default:
                if (!MatchesHere(s, p, itemEnd))
                    return nullptr;
                ++s;
                p = itemEnd;
                continue;
            }
        }
    }

    /// '*': as many as match, then fewer until the rest matches.
    const char* Longest(const char* s, const char* p, const char* itemEnd, int depth)
    {
        ptrdiff_t count = 0;
        while (MatchesHere(s + count, p, itemEnd)) {
            Charge(1);
            ++count;
        }
        for (; count >= 0; --count)
            if (const char* found = Match(s + count, itemEnd + 1, depth + 1))
                return found;
        return nullptr;
    }

    /// '-': as few as let the rest match.
    const char* Shortest(const char* s, const char* p, const char* itemEnd, int depth)
    {
        for (;;) {
            if (const char* found = Match(s, itemEnd + 1, depth + 1))
                return found;
            if (!MatchesHere(s, p, itemEnd))
                return nullptr;
            ++s;
        }
    }

    const char* OpenCapture(const char* s, const char* p, ptrdiff_t kind, int depth)
    {
        if (m_captures >= kMaxCaptures)
            Malformed();
        m_capture[m_captures] = {s, kind};
        ++m_captures;
        const char* found = Match(s, p, depth + 1);
        if (!found)
            --m_captures;
        return found;
    }

    const char* CloseCapture(const char* s, const char* p, int depth)
    {
        int open = m_captures - 1;
        while (open >= 0 && m_capture[open].length != kOpenCapture)
            --open;
        if (open < 0)
            Malformed();
        m_capture[open].length = s - m_capture[open].start;
        const char* found = Match(s, p, depth + 1);
        if (!found)
            m_capture[open].length = kOpenCapture;
        return found;
    }

    /// "%bxy": from an x to the y that balances it.
    const char* Balanced(const char* s, const char* p)
    {
        if (p >= m_patternEnd || p + 1 >= m_patternEnd)
            Malformed();
        if (s >= m_end || *s != p[0])
            return nullptr;
        int open = 1;
        while (++s < m_end) {
            Charge(1);
            if (*s == p[1]) {
                if (--open == 0)
                    return s + 1;
            } else if (*s == p[0]) {
                ++open;
            }
        }
        return nullptr;
    }

    /// "%1" to "%9" (and "%0", which is always an error): the text of an earlier capture again.
    const char* BackReference(const char* s, int digit)
    {
        const int index = digit - '1';
        if (index < 0 || index >= m_captures || m_capture[index].length == kOpenCapture)
            Malformed();
        const ptrdiff_t length = m_capture[index].length;
        if (length < 0 || m_end - s < length)
            return nullptr;
        Charge(uint64_t(length));
        return std::memcmp(m_capture[index].start, s, size_t(length)) == 0 ? s + length : nullptr;
    }

    const char* m_begin;
    const char* m_end;
    const char* m_pattern;
    const char* m_patternEnd;
    uint64_t m_limit;
    uint64_t m_steps = 0;
    int m_captures = 0;
    Capture m_capture[kMaxCaptures] = {};
    // The first item that Candidate looks for, and what it knows of each byte: kUnknown until first asked.
    static constexpr signed char kUnknown = -1;
    const char* m_first = nullptr;
    const char* m_firstEnd = nullptr;
    signed char m_canStart[256];

    bool CanStart(int c)
    {
        if (m_canStart[c] == kUnknown)
            m_canStart[c] = ItemMatches(c, m_first, m_firstEnd) ? 1 : 0;
        return m_canStart[c] == 1;
    }
};

/// The library's search without patterns: each place where the first byte occurs is compared with the rest. Every
/// scan is charged by the bytes it read, the last one that finds no first byte too: a miss over a long text reads
/// all of it.
PatternOutcome PlainFind(Walk& walk, std::string_view subject, std::string_view needle, size_t init)
{
    if (needle.empty())
        return PatternOutcome::Matched;
    if (needle.size() > subject.size() - init)
        return PatternOutcome::NoMatch;
    const size_t last = subject.size() - needle.size();
    for (size_t at = init; at <= last;) {
        const void* first = std::memchr(subject.data() + at, needle[0], last - at + 1);
        const size_t found = first ? size_t(static_cast<const char*>(first) - subject.data()) : last + 1;
        walk.Charge((found - at) / 16 + 1); // scanning for one byte is many times cheaper than a pattern step
        if (!first)
            return PatternOutcome::NoMatch;
        size_t same = 1;
        while (same < needle.size() && subject[found + same] == needle[same])
            ++same;
        walk.Charge(same);
        if (same == needle.size())
            return PatternOutcome::Matched;
        at = found + 1;
    }
    return PatternOutcome::NoMatch;
}

template <class Body>
PatternRun Rehearse(std::string_view subject, std::string_view pattern, uint64_t stepLimit, Body body) noexcept
{
    Walk walk(subject, pattern, stepLimit);
    PatternRun run;
    try {
        run.outcome = body(walk, run);
    } catch (const Stop& stop) {
        run.outcome = stop.why;
    }
    run.steps = walk.Steps();
    return run;
}

} // namespace

PatternRun RehearseFind(std::string_view subject, std::string_view pattern, size_t init, bool plain,
                        uint64_t stepLimit) noexcept
{
    return Rehearse(subject, pattern, stepLimit, [&](Walk& walk, PatternRun&) {
        if (plain)
            return PlainFind(walk, subject, pattern, init);
        const char* p = walk.Pattern();
        const bool anchored = p < walk.PatternEnd() && *p == '^';
        if (anchored)
            ++p;
        else
            walk.PrepareSkip(p);
        for (size_t at = init;; ++at) {
            at = walk.Candidate(at);
            if (walk.MatchAt(at, p))
                return PatternOutcome::Matched;
            if (anchored || at >= walk.Size())
                return PatternOutcome::NoMatch;
        }
    });
}

PatternRun RehearseGmatch(std::string_view subject, std::string_view pattern, size_t from,
                          uint64_t stepLimit) noexcept
{
    // The iterator knows no anchor: a leading '^' is an ordinary character to it.
    return Rehearse(subject, pattern, stepLimit, [&](Walk& walk, PatternRun& run) {
        walk.PrepareSkip(walk.Pattern());
        for (size_t at = from; at <= walk.Size(); ++at) {
            at = walk.Candidate(at);
            if (const char* end = walk.MatchAt(at, walk.Pattern())) {
                const size_t endOffset = size_t(end - walk.Begin());
                run.next = endOffset == at ? at + 1 : endOffset; // an empty match moves on by one
                return PatternOutcome::Matched;
            }
        }
        return PatternOutcome::NoMatch;
    });
}

PatternRun RehearseGsub(std::string_view subject, std::string_view pattern, int64_t maxReplacements,
                        uint64_t stepLimit) noexcept
{
    return Rehearse(subject, pattern, stepLimit, [&](Walk& walk, PatternRun&) {
        const char* p = walk.Pattern();
        const bool anchored = p < walk.PatternEnd() && *p == '^';
        if (anchored)
            ++p;
        else
            walk.PrepareSkip(p);
        PatternOutcome outcome = PatternOutcome::NoMatch;
        size_t at = 0;
        for (int64_t matches = 0; matches < maxReplacements;) {
            at = walk.Candidate(at);
            walk.Charge(1);
            const char* end = walk.MatchAt(at, p);
            if (end) {
                ++matches;
                outcome = PatternOutcome::Matched;
            }
            const size_t endOffset = end ? size_t(end - walk.Begin()) : at;
            if (endOffset > at)
                at = endOffset;
            else if (at < walk.Size())
                ++at;
            else
                break;
            if (anchored)
                break;
        }
        return outcome;
    });
}
