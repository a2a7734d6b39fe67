#include "Base/Log.h"

#include "Base/LogRateBound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// A byte as the escaped text shows it: \xNN.
std::string EscapedByte(unsigned char byte)
{
    static const char kHex[] = "0123456789abcdef";
    return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

/// Characters that a terminal takes as no text of their own but as a say over how text is laid out: the C1 control
/// range U+0080 to U+009F (U+009B opens a command as ESC [ does, U+0085 ends a line), the line and paragraph
/// separators, which some terminals and viewers break a line at, and the bidirectional controls, which make a
/// bidi-aware terminal show what follows them reversed or reordered ("rlo<U+202E>fdr.exe.rdf" reads as a program).
bool IsLayoutControl(uint32_t code)
{
    return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

std::atomic<LogWriter> g_writer{nullptr};
std::atomic<uint64_t> g_droppedBytes{0};

/// Held while anything is written to standard error: the reports (the stop watchdog's thread makes them too) and
/// the text passed on to it (PassOnToStandardError).
std::mutex g_streamMutex;
/// The last byte the stream took ended inside a line: whatever comes next that is no more of it starts a line.
bool g_lineOpen = false;
/// Whose line that is, when it is whole passed-on text: the writer's next text goes on it, unmarked.
std::optional<std::string> g_openLineWriter;

/// Writes `start` then `text` with `writer`; returns how many bytes of `text` it took, and keeps the line state.
size_t WriteTaken(LogWriter writer, const std::string& start, const std::string& text)
{
    const std::string whole = start + text;
    const size_t taken = writer(whole);
    if (taken > 0) {
        g_lineOpen = whole[taken - 1] != '\n';
        g_openLineWriter.reset();
    }
    return taken > start.size() ? taken - start.size() : 0;
}

/// One report, ending with a line feed, to standard error; a line left open before it is ended first, so that every
/// report starts a line.
void WriteLine(const std::string& line)
{
    const std::string start = g_lineOpen ? "\n" : "";
    const LogWriter writer = g_writer;
    if (!writer) {
        std::fputs((start + line).c_str(), stderr);
        g_lineOpen = false;
        g_openLineWriter.reset();
        return;
    }
    if (const uint64_t dropped = g_droppedBytes.exchange(0)) {
        const std::string note = "(" + std::to_string(dropped) +
                                 " bytes of earlier reports were dropped: standard error took no more)\n";
        if (WriteTaken(writer, start, note) < note.size()) {
            g_droppedBytes += dropped + line.size();
            return;
        }
        g_droppedBytes += line.size() - WriteTaken(writer, "", line);
        return;
    }
    g_droppedBytes += line.size() - WriteTaken(writer, start, line);
}

/// The report `report`, made from `format` and `args`, as standard error shows it: the lines its format lays out,
/// each escaped with every line feed and carriage return in it. A value's line feed (a name a script passed) thus
/// stays on its line, and cannot start one that reads as a report of its own.
std::string ShownReport(const char* format, va_list args, const std::string& report)
{
    // Where the format's own line feeds fall: formatted again with each of them swapped for another byte, the report
    // differs from the first exactly there, as no conversion's text depends on the text around it.
    std::string swapped;
    if (std::strchr(format, '\n') && report.find('\n') != std::string::npos) {
        std::string otherFormat(format);
        std::replace(otherFormat.begin(), otherFormat.end(), '\n', '\x01');
        std::vector<char> text(report.size() + 1);
        std::vsnprintf(text.data(), text.size(), otherFormat.c_str(), args);
        swapped.assign(text.data(), report.size());
    }
    std::string shown;
    size_t start = 0;
    for (size_t i = 0; i <= report.size(); ++i) {
        // A line feed that ends the report is its own end, wherever it came from (a note handed over whole).
        const bool formatLineFeed = i < report.size() && report[i] == '\n' &&
                                    ((!swapped.empty() && swapped[i] != '\n') || i + 1 == report.size());
        if (i < report.size() && !formatLineFeed)
            continue;
        std::string line = EscapeControlBytes(std::string_view(report).substr(start, i - start), LineFeeds::Escape);
        // No line of a report starts as the text passed on from outside does, so that none can be taken for it.
        if (!line.empty() && line[0] == kPassedOnMark)
            line.replace(0, 1, EscapedByte(kPassedOnMark));
        shown += line;
        if (formatLineFeed)
            shown += '\n';
        start = i + 1;
    }
    return shown;
}

/// One report from the place `source` to standard error, within that place's allowance; `shown` is the report as
/// ShownReport makes it.
void WriteReport(const void* source, const std::string& report, const std::string& shown)
{
    static LogRateBound bound;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::lock_guard<std::mutex> lock(g_streamMutex);
    std::string notes;
    if (!bound.Admit(source, seconds, report, notes))
        return;
    std::string line = shown;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    WriteLine(EscapeControlBytes(notes) + line);
}

void PrintV(int level, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    const std::string report(text.data(), static_cast<size_t>(length));

    if (Sink()) {
        Sink()(level, report);
        return;
    }
    WriteReport(format, report, ShownReport(format, args, report));
}

} // namespace

bool LogFile::Start()
{
    return true;
}

void LogFile::Print(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(level, format, args);
    va_end(args);
}

LogFile* GetLogFile()
{
    static LogFile log;
    return &log;
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(0, format, args);
    va_end(args);
}

std::string Excerpt(std::string_view text)
{
    if (text.size() <= kExcerptBytes)
        return std::string(text);
    // Back to the first byte of a character the cut would split (at most three bytes back: text that is no UTF-8
    // is cut where it is).
    size_t cut = kExcerptBytes;
    while (cut > kExcerptBytes - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string EscapeControlBytes(std::string_view text, LineFeeds lineFeeds)
{
    const bool keepLineFeeds = lineFeeds == LineFeeds::Keep;
    std::string shown;
    shown.reserve(text.size());
    auto continuation = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if ((byte < 0x20 && !(byte == '\n' && keepLineFeeds) && byte != '\t') || byte == 0x7F)
                shown += EscapedByte(byte);
            else
                shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A well-formed UTF-8 character: its length by the lead byte, and the range its second byte must fall in
        // so that it is neither an overlong form nor a surrogate nor past U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        }
        bool whole = length > 0 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= low &&
                     static_cast<unsigned char>(text[i + 1]) <= high;
        for (size_t k = 2; whole && k < length; ++k)
            whole = continuation(i + k);
        uint32_t code = byte & (0x7F >> length);
        for (size_t k = 1; whole && k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (whole && !IsLayoutControl(code)) {
            shown.append(text.substr(i, length));
            i += length;
            continue;
        }
        // A layout control is shown byte by byte as a byte that forms no character is.
        for (size_t end = i + (whole ? length : 1); i < end; ++i)
            shown += EscapedByte(static_cast<unsigned char>(text[i]));
    }
    return shown;
}

size_t PassOnToStandardError(std::string_view writer, std::string_view note, std::string_view text, LogWriter write)
{
    if (note.empty() && text.empty())
        return 0;
    // The writer's name, whole on one line and with no end of the mark in it, so that the mark ends where it seems
    // to and says whose the line is.
    std::string name = EscapeControlBytes(Excerpt(writer), LineFeeds::Escape);
    for (size_t at = name.find(kPassedOnMarkEnd); at != std::string::npos; at = name.find(kPassedOnMarkEnd, at))
        name.replace(at, 1, EscapedByte(kPassedOnMarkEnd));
    const std::string mark = kPassedOnMark + name + kPassedOnMarkEnd + " ";

    const std::lock_guard<std::mutex> lock(g_streamMutex);
    // What is written, and where in it the bytes of `note` and `text` are (the rest is line feeds and marks).
    std::string written;
    std::vector<std::pair<size_t, size_t>> given;
    bool lineOpen = g_lineOpen;
    std::optional<std::string> openLineWriter = g_openLineWriter;
    auto add = [&](std::string_view part) {
        given.emplace_back(written.size(), part.size());
        written += part;
    };
    if (!note.empty()) {
        if (lineOpen)
            written += '\n';
        add(note);
        lineOpen = note.back() != '\n';
        openLineWriter.reset();
    }
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        if (lineOpen && openLineWriter != writer) {
            written += '\n';
            lineOpen = false;
        }
        if (!lineOpen)
            written += mark;
        add(text.substr(start, end - start));
        lineOpen = text[end - 1] != '\n';
        openLineWriter = std::string(writer);
        start = end;
    }
    const size_t taken = write(written);
    if (taken == written.size()) {
        g_lineOpen = lineOpen;
        g_openLineWriter = lineOpen ? openLineWriter : std::nullopt;
    } else if (taken > 0) {
        // A line cut short is no one's to go on with: what comes next starts a line of its own.
        g_lineOpen = written[taken - 1] != '\n';
        g_openLineWriter.reset();
    }
    size_t takenGiven = 0;
    for (const auto& [at, size] : given)
        takenGiven += taken > at ? std::min(size, taken - at) : 0;
    return takenGiven;
}

void ReportDXError(const char* sourceFile, int line, const char* errorName, const char* description)
{
    GetLogFile()->Print(0, "DXError if %s on line %d\n%s\n%s\n", sourceFile, line, errorName, description);
}

void SetLogSink(LogSink sink)
{
    Sink() = std::move(sink);
}

void SetLogWriter(LogWriter writer)
{
    g_writer = writer;
}

LogCapture::LogCapture()
{
    SetLogSink([this](int, const std::string& text) {
        m_text += text;
        if (m_text.empty() || m_text.back() != '\n')
            m_text += '\n';
    });
}

LogCapture::~LogCapture()
{
    SetLogSink({});
}
