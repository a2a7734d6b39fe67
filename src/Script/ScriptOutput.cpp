#include "Script/ScriptOutput.h"

#include "Base/Log.h"
#include "Base/StreamRateBound.h"
#include "Platform/Process/StandardStreams.h"
#include "Script/ScriptSandbox.h"

#include <lua.hpp>

#include <algorithm>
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

/// Registry key of the userdata that closes the state's standard error with the state.
constexpr const char* kErrorStreamKey = "vortaxa.stderr";

std::mutex g_errorMutex;
std::atomic<ScriptErrorClock> g_errorClock{nullptr};

/// The time the scripts' standard error is bounded by (under g_errorMutex): what each clock moved on while it was
/// the one set, so that a switch moves the bound's time neither back nor on.
struct ErrorTime {
    double seconds = 0;
    bool started = false;
    ScriptErrorClock clock = nullptr; ///< the clock last read
    double lastRead = 0;              ///< its reading then
} g_errorTime;

double ErrorSeconds()
{
    const ScriptErrorClock clock = g_errorClock;
    const double now =
        clock ? clock() : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (g_errorTime.started && clock == g_errorTime.clock && now > g_errorTime.lastRead)
        g_errorTime.seconds += now - g_errorTime.lastRead;
    g_errorTime.started = true;
    g_errorTime.clock = clock;
    g_errorTime.lastRead = now;
    return g_errorTime.seconds;
}

size_t WriteErrorWithoutWaiting(std::string_view text)
{
    return WriteWithoutWaiting(StandardStream::Error, text);
}

/// One script's standard error, a userdata of its state: the stream, and whose it is (the script's name follows the
/// struct), for the mark of its lines. The stream's cookie; as it lives in the state, it is freed with the state and
/// nothing of it is left behind should the state never close.
struct ErrorStream {
    std::FILE* file;
    size_t nameSize;
    std::string_view Name() const { return {reinterpret_cast<const char*>(this + 1), nameSize}; }
};

/// The write function of a script's standard error. That stream is the log's, the terminal's: a script must neither
/// flood it nor reach the terminal with control bytes, so it is bounded and escaped as the log's reports are, and
/// every line is marked as the script's, so that none passes for a report. Like the output's, it claims every byte.
ssize_t WriteScriptError(void* cookie, const char* data, size_t size)
{
    const auto* stream = static_cast<const ErrorStream*>(cookie);
    static StreamRateBound bound("the scripts' standard error");
    size_t dropped = 0;
    {
        const std::lock_guard lock(g_errorMutex);
        const StreamRateBound::Admitted admitted = bound.AdmitApart(ErrorSeconds(), {data, size}, stream);
        dropped = admitted.note.size() + admitted.text.size() -
                  PassOnToStandardError(stream->Name(), admitted.note, admitted.text, WriteErrorWithoutWaiting);
    }
    g_dropped[1] += dropped;
    ReportDropped(1);
    return ssize_t(size);
}

/// The finaliser of a script's standard error: it runs as the state closes, when no script code runs any more, so
/// nothing writes to the stream after.
int CloseErrorStream(lua_State* L)
{
    auto* stream = static_cast<ErrorStream*>(lua_touserdata(L, 1));
    if (stream->file)
        std::fclose(stream->file);
    stream->file = nullptr;
    return 0;
}

/// A standard error of the state's own, named for its script, unbuffered as the output is; closed with the state.
/// Null when the C library gives no stream.
std::FILE* OpenScriptError(lua_State* L)
{
    const ScriptStateInfo* info = GetScriptStateInfo(L);
    const std::string_view name = info ? info->name : "";
    auto* stream = static_cast<ErrorStream*>(lua_newuserdata(L, sizeof(ErrorStream) + name.size()));
    stream->file = nullptr;
    stream->nameSize = name.size();
    std::copy(name.begin(), name.end(), reinterpret_cast<char*>(stream + 1));
    lua_newtable(L);
    lua_pushcfunction(L, CloseErrorStream);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kErrorStreamKey);
    const cookie_io_functions_t functions{nullptr, WriteScriptError, nullptr, nullptr};
    stream->file = fopencookie(stream, "w", functions);
    if (stream->file)
        std::setvbuf(stream->file, nullptr, _IONBF, 0);
    return stream->file;
}

/// The write function of the scripts' standard output (the cookie is unused). It claims every byte, so that the C
/// library keeps none for a later try: what the process's stream did not take is dropped here.
ssize_t WriteScriptOutput(void*, const char* data, size_t size)
{
    g_dropped[0] += size - WriteWithoutWaiting(StandardStream::Output, {data, size});
    ReportDropped(0);
    return ssize_t(size);
}

/// One for the process, as the C library's own: every script writes into it, and it is never closed. Unbuffered,
/// so that no script's bytes wait in the process for a later write (or for the flush at exit).
std::FILE* ScriptOutput()
{
    static std::FILE* const stream = [] {
        const cookie_io_functions_t functions{nullptr, WriteScriptOutput, nullptr, nullptr};
        std::FILE* file = fopencookie(nullptr, "w", functions);
        if (file)
            std::setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }();
    static const int registered = std::atexit([] { g_exiting = true; });
    (void)registered;
    return stream;
}

/// The library's print, writing into the scripts' standard output.
int ScriptPrint(lua_State* L)
{
    std::FILE* out = ScriptOutput();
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
    std::FILE* out = ScriptOutput();
    std::FILE* error = OpenScriptError(L);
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

void SetScriptErrorClock(ScriptErrorClock clock)
{
    const std::lock_guard lock(g_errorMutex);
    ErrorSeconds();
    g_errorClock = clock;
    ErrorSeconds();
}
