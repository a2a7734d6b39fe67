// Scripts ask whether a file is on disk and how large an image is.

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/DataFileLimits.h"
#include "Core/UrlText.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Platform/Process/ProcessSpawner.h"
#include "Render/ImageLoader.h"
#include "Render/Render.h"
#include "Script/ScriptArgs.h"

#include <optional>
#include <string>

namespace {

// The largest side a texture may have: the device's, or the usual limit without one.
uint32_t MaxTextureSide()
{
    if (CPRender* render = GetRender())
        if (GfxDevice* device = render->GetDevice()) {
            D3DCAPS9 caps{};
            if (!Failed(device->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)) && caps.MaxTextureWidth > 0)
                return caps.MaxTextureWidth;
        }
    return 4096;
}

PosixSpawner g_desktop;
ProcessSpawner* g_spawner = &g_desktop;

/// The page of a shortcut file inside the game folder; nothing (logged) for any other file.
std::optional<std::string> ShortcutPage(std::string_view path)
{
    const auto resolved = GetPathResolver().Resolve(path);
    const std::optional<std::string> text = resolved ? ReadShortcutFile(*resolved) : std::nullopt;
    return text ? PlayUrlFromText(*text) : std::nullopt;
}

} // namespace

namespace GameScripts {

void SetUrlSpawner(ProcessSpawner* spawner) { g_spawner = spawner ? spawner : &g_desktop; }

namespace {

// Only a web page reaches the desktop: a shortcut file of the game folder whose "URL=" line is a plain http(s)
// address. Any other file is never opened, as opening it could run it.
int GoURL(lua_State* L)
{
    const std::string_view path = ArgRequiredText(L, 1);
    RunGuarded(L, "GoURL", [&] {
        const std::optional<std::string> page = ShortcutPage(path);
        if (!page) {
            LogError("GoURL: \"%s\" is no shortcut of the game folder with an http or https page; nothing opened",
                     Excerpt(path).c_str());
            return;
        }
        g_spawner->Spawn({"xdg-open", true, {"xdg-open", *page}, {}});
    });
    return 0;
}

// The disk only: a file that exists only inside a pack archive is not there for this question.
int IsFileExists(lua_State* L)
{
    const std::string_view path = ArgRequiredText(L, 1);
    bool exists = false;
    RunGuarded(L, "IsFileExists", [&] {
        if (const auto resolved = GetPathResolver().Resolve(path)) {
            ReadOnlyFile file(*resolved);
            const std::optional<FileStatus> status = file.Status();
            exists = status && status->regular;
        }
    });
    PushFlag(L, exists);
    return 1;
}

// The size is read from the image's header as a texture load would read it, so that a size is given only for an image
// the game can show, without reading or decoding its pixels: a script may ask about any file. Anything unreadable is
// 0, 0.
int GetTextureSize(lua_State* L)
{
    const std::string_view path = ArgRequiredText(L, 1);
    uint32_t width = 0, height = 0;
    RunLongWork(L, "GetTextureSize", [&] {
        // A texture past its kind's limit is one no load takes: it is refused unread.
        DataFile file{std::string(path), kTextureFileLimit};
        if (Failed(file.LoadHead(kImageHeadBytes)))
            return;
        uint32_t w = 0, h = 0;
        std::string error; // not logged: a script asks about files that may not be images
        if (ReadImageSize(file.GetData(), static_cast<size_t>(file.GetLength()), uint64_t(file.GetFileLength()),
                          MaxTextureSide(), w, h, &error)) {
            width = w;
            height = h;
        }
    });
    PushNumber(L, width);
    PushNumber(L, height);
    return 2;
}

} // namespace

ScriptFunctionTable FileScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"IsFileExists", IsFileExists, {1, 223}},
        {"GetTextureSize", GetTextureSize, {1, 224}},
        {"GoURL", GoURL, {1, 225}},
    };
    return functions;
}

} // namespace GameScripts
