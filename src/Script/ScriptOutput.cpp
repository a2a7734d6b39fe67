#include "Script/ScriptOutput.h"

#include "Base/Log.h"
#include "Base/StreamRateBound.h"
#include "Platform/Process/StandardStreams.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

/// At most one report of dropped output in this long: a script that writes a megabyte a pass into a stalled pipe
/// gets a line now and then, not one a write.
constexpr std::chrono::seconds kReportInterval{10};

std::atomic<uint64_t> g_dropped[2];
/// Set at exit: the C library flushes its streams after the log is gone, and a flush then only counts.
std::atomic<bool> g_exiting{false};

/// Reports the bytes of `stream` dropped since its last report, unless that was less than the interval ago.
void ReportDropped(int stream)
{
    static std::mutex mutex;
    static uint64_t reported[2] = {};
    static std::chrono::steady_clock::time_point last[2];
    static bool any[2] = {};
    const std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (g_exiting || (any[stream] && now - last[stream] < kReportInterval))
        return;
    const uint64_t dropped = g_dropped[stream];
    if (dropped == reported[stream])
        return;
    LogError("The scripts' output: %llu bytes to standard %s were dropped, as it took no more at once",
             static_cast<unsigned long long>(dropped - reported[stream]), stream == 0 ? "output" : "error");
    reported[stream] = dropped;
    any[stream] = true;
    last[stream] = now;
}

/// What of a script's write to standard error goes to it. That stream is the log's, the terminal's: a script must
/// neither flood it nor reach the terminal with control bytes, so it is bounded and escaped as the log's reports are.
/// Standard output is the script's own to fill (a pipe another program reads), and goes as written.
std::string BoundedError(std::string_view text)
{
    static std::mutex mutex;
    static StreamRateBound bound("the scripts' standard error");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::lock_guard lock(mutex);
    return bound.Admit(seconds, text);
}

/// The write function of a script stream (its cookie is the stream's index). It claims every byte, so that the C
/// library keeps none for a later try: what the process's stream did not take is dropped here.
ssize_t WriteScriptStream(void* cookie, const char* data, size_t size)
{
    const int stream = int(reinterpret_cast<intptr_t>(cookie));
    std::string bounded;
    std::string_view text(data, size);
    if (stream == 1) {
        bounded = BoundedError(text);
        text = bounded;
    }
    const size_t taken =
        text.empty() ? 0 : WriteWithoutWaiting(stream == 0 ? StandardStream::Output : StandardStream::Error, text);
    g_dropped[stream] += text.size() - taken;
    ReportDropped(stream);
    return ssize_t(size);
}

/// Unbuffered, so that no script's bytes wait in the process for a later write (or for the flush at exit).
std::FILE* OpenScriptStream(int stream)
{
    const cookie_io_functions_t functions{nullptr, WriteScriptStream, nullptr, nullptr};
    std::FILE* file = fopencookie(reinterpret_cast<void*>(intptr_t(stream)), "w", functions);
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

/// One for the process, as the C library's own: every script writes into the same two, which are never closed.
std::FILE* ScriptStream(int stream)
{
    static std::FILE* const streams[2] = {OpenScriptStream(0), OpenScriptStream(1)};
    static const int registered = std::atexit([] { g_exiting = true; });
    (void)registered;
    return streams[stream];
}

/// The library's print, writing into the scripts' standard output.
int ScriptPrint(lua_State* L)
{
    std::FILE* out = ScriptStream(0);
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* text = lua_tostring(L, -1);
        if (!text)
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
            std::fputs("\t", out);
        std::fputs(text, out);
        lua_pop(L, 1);
    }
    std::fputs("\n", out);
    return 0;
}

/// Replaces io[name] (the io table at `io`) by a file of the same kind over `file`: it keeps the library's
/// environment of standard files, whose close refuses ("cannot close standard file").
void ReplaceStandardFile(lua_State* L, int io, const char* name, std::FILE* file)
{
    lua_getfield(L, io, name);
    auto** handle = static_cast<std::FILE**>(lua_newuserdata(L, sizeof(std::FILE*)));
    *handle = file;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    lua_getfenv(L, -2);
    lua_setfenv(L, -2);
    lua_setfield(L, io, name);
    lua_pop(L, 1);
}

} // namespace

void ReplaceStandardOutput(lua_State* L)
{
    std::FILE* out = ScriptStream(0);
    std::FILE* error = ScriptStream(1);
    if (!out || !error)
        luaL_error(L, "no standard output for scripts");
    const int io = lua_gettop(L);
    ReplaceStandardFile(L, io, "stdout", out);
    ReplaceStandardFile(L, io, "stderr", error);
    // The default output of io.write.
    lua_getfield(L, io, "output");
    lua_getfield(L, io, "stdout");
    lua_call(L, 1, 0);
    lua_register(L, "print", ScriptPrint);
}
