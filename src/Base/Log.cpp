#include "Base/Log.h"

#include "Base/LogRateBound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

std::atomic<LogWriter> g_writer{nullptr};
std::atomic<uint64_t> g_droppedBytes{0};
std::atomic<bool> g_lineCut{false}; ///< the last bytes the stream took ended inside a report

size_t WriteTaken(LogWriter writer, const std::string& text)
{
    const size_t taken = writer(text);
    if (taken > 0)
        g_lineCut = text[taken - 1] != '\n';
    return taken;
}

/// One report, ending with a line feed, to standard error.
void WriteLine(const std::string& line)
{
    const LogWriter writer = g_writer;
    if (!writer) {
        std::fputs(line.c_str(), stderr);
        return;
    }
    if (const uint64_t dropped = g_droppedBytes.exchange(0)) {
        const std::string note = std::string(g_lineCut ? "\n" : "") + "(" + std::to_string(dropped) +
                                 " bytes of earlier reports were dropped: standard error took no more)\n";
        if (WriteTaken(writer, note) < note.size()) {
            g_droppedBytes += dropped + line.size();
            return;
        }
    }
    g_droppedBytes += line.size() - WriteTaken(writer, line);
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
        shown += EscapeControlBytes(std::string_view(report).substr(start, i - start), LineFeeds::Escape);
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
    static std::mutex mutex; // the stop watchdog's thread reports too
    static LogRateBound bound;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::lock_guard<std::mutex> lock(mutex);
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
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    auto escape = [&](unsigned char byte) {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 15];
    };
    auto continuation = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if ((byte < 0x20 && !(byte == '\n' && keepLineFeeds) && byte != '\t') || byte == 0x7F)
                escape(byte);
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
        // U+0080 to U+009F are control characters too (U+009B opens a command as ESC [ does).
        if (whole && !(byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            escape(byte);
            ++i;
        }
    }
    return shown;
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
