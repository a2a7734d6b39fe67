#include "Base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

LogSink& Sink()
{
    static LogSink sink;
    return sink;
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
    std::vsnprintf(text.data(), text.size(), format, args);
    const std::string report(text.data(), static_cast<size_t>(length));

    if (Sink()) {
        Sink()(level, report);
        return;
    }
    std::fputs(report.c_str(), stderr);
    if (report.empty() || report.back() != '\n')
        std::fputc('\n', stderr);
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

void ReportDXError(const char* sourceFile, int line, const char* errorName, const char* description)
{
    GetLogFile()->Print(0, "DXError if %s on line %d\n%s\n%s\n", sourceFile, line, errorName, description);
}

void SetLogSink(LogSink sink)
{
    Sink() = std::move(sink);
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
