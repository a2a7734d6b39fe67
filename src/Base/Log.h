#pragma once
// The engine's log: one object per process that every failure report goes to.
// Reports are written to standard error (there is no log file) so that every failure stays visible. What reaches it
// is made safe for a terminal (EscapeControlBytes) and bounded in rate per place in the program (LogRateBound.h);
// a sink set by SetLogSink sees every report as it was made. Only a report's format lays out lines: a line feed or
// carriage return inside a value it shows (a name a script passed, a line of a file) is written escaped, so that no
// name can write a line that reads as a report of its own. What the scripts write to standard error shares the
// stream, each line marked as its writer's (PassOnToStandardError), and every report starts a line of its own.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class LogFile {
public:
    /// Called once at start-up, after the pack archives are indexed; always succeeds.
    bool Start();
    /// One report, printf-style; level 0 for errors, 1 for lesser notices.
    void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

/// The process's log, constructed on first use.
LogFile* GetLogFile();

/// Shorthand for GetLogFile()->Print(0, ...).
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// How much of a text from outside the program a report shows: enough for any name, path or message the game
/// itself uses.
constexpr size_t kExcerptBytes = 200;

/// Text from outside the program (a script's argument or error, a name or a line read from a file) as a report
/// shows it: whole up to kExcerptBytes; a longer one by its start, "..." and its length ("abc... (1048576 bytes)"),
/// so that one huge argument cannot flood the log. The cut never splits a UTF-8 character.
std::string Excerpt(std::string_view text);

/// Whether EscapeControlBytes keeps line feeds: text that lays out lines of its own keeps them, a line of a report
/// (a name from a script or a file in it) escapes them.
enum class LineFeeds { Keep, Escape };

/// Text as standard error shows it: every byte a terminal could take as a command (control characters, those of
/// UTF-8's control range, and bytes that form no UTF-8 character) as \xNN, so that a name from a script or a file
/// can neither retitle, clear nor colour the terminal. So are the bytes of the characters that lay text out rather
/// than show it: the line and paragraph separators and the bidirectional controls, which would let a name break a
/// line or show itself reversed. Tabs stay, and so do line feeds unless `lineFeeds` says Escape (carriage returns,
/// which would let a line overwrite the one before it, never stay).
std::string EscapeControlBytes(std::string_view text, LineFeeds lineFeeds = LineFeeds::Keep);

/// Reports a failed platform call in the engine's "DXError" form: the reporting source file,
/// its line, the error's name and its description.
void ReportDXError(const char* sourceFile, int line, const char* errorName, const char* description);

/// Where reports go. An empty sink restores standard error. Tests install one to read the reports.
using LogSink = std::function<void(int level, const std::string& text)>;
void SetLogSink(LogSink sink);

/// How reports reach standard error when no sink is set: a function that writes what the stream takes and returns
/// how many bytes it took. Null (the default) writes through the C library, which waits for a stream that takes no
/// more; the game installs one that never waits, and the bytes it drops are counted in a note before the next report
/// that gets through.
using LogWriter = size_t (*)(std::string_view text);
void SetLogWriter(LogWriter writer);

/// How a line of text passed on to standard error from outside starts: "<menu> ", its writer's name between these
/// two. Readable at a glance, and no report's line starts with kPassedOnMark (it is shown as \x3c there), so that no
/// script can write a line that passes for the engine's.
constexpr char kPassedOnMark = '<';
constexpr char kPassedOnMarkEnd = '>';

/// Writes to standard error, the log's stream, what `writer` outside the program (a script) hands to it: `note`,
/// whole lines of the engine's own about it (what a rate bound left out; written as they are), then `text`, every
/// line of which starts with the writer's mark. Both must be escaped already (no carriage return in them). Written
/// under the lock the reports are, never inside one; a line the writer leaves open goes on with its next text, and is
/// ended before anything else is written (a report, a note, another writer's text). `write` writes what the stream
/// takes at once and returns how many bytes; the result is how many bytes of `note` and `text` it took.
size_t PassOnToStandardError(std::string_view writer, std::string_view note, std::string_view text, LogWriter write);

/// Collects every report made while it lives (tests use it to check what was logged).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& Text() const { return m_text; }
    bool Contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
    void Clear() { m_text.clear(); }

private:
    std::string m_text;
};
