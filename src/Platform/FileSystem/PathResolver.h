#pragma once
// Maps the game's paths ("Data\Meshes\Car.rdf", "data/TEXTUREs/x.tga") onto the disk below the game folder.
// Components match case-insensitively, an exact-case match winning over other case variants; each folder's listing
// is cached and read again once on a miss, so files made since the last listing are found. A folder holding more
// entries than FolderListing.h allows is taken as empty, and the cache as a whole holds at most
// kMaxCachedEntriesPerBound times that many names, being forgotten and filled again past it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class PathResolver {
public:
    PathResolver();
    ~PathResolver();
    PathResolver(const PathResolver&) = delete;
    PathResolver& operator=(const PathResolver&) = delete;

    /// The game folder; the working directory at first use unless set. Setting it forgets every cached listing.
    const std::filesystem::path& Root() const { return m_root; }
    void SetRoot(const std::filesystem::path& root);

    /// Disk path of an existing file or folder, or nothing when it is missing or the path is refused
    /// (absolute, drive letter, NUL byte, a pattern character '*' or '?', a ".." that leaves the game folder, a link
    /// on the way that leads out of it, or folders on the way holding more than kMaxListedEntriesPerBound x
    /// FolderEntryBound() names between them; refusals are logged once per path). Links that stay inside the game
    /// folder are followed. An empty path names the game folder itself. A folder on the way that would have to be
    /// listed once the frame's listing allowance (FolderListing.h) is spent makes the path missing for this frame.
    std::optional<std::filesystem::path> Resolve(std::string_view gamePath);

    /// As Resolve, for a file to load: nothing also when the path names anything but a regular file (a folder, a
    /// pipe, a device). Opening a pipe waits for a writer, so a loader handed one would stall the game; to every
    /// loader such a name is as missing as no file at all.
    std::optional<std::filesystem::path> ResolveFile(std::string_view gamePath);

    /// Disk path at which to create or replace a file: existing components are matched as by Resolve, the rest keep
    /// the case the caller wrote. Nothing only when the path is refused; a link, even a dangling one, that would
    /// put the file outside the game folder refuses it. The folders are not created.
    std::optional<std::filesystem::path> ResolveForWrite(std::string_view gamePath);

    /// Forgets every cached listing (a test that removes or renames files under the root calls it).
    void ClearCache();

    /// Whether a game path is acceptable at all (see Resolve); does not touch the disk.
    static bool IsAcceptable(std::string_view gamePath);
    /// The same for a listing's pattern, whose last component may hold '*' and '?'; a refusal is logged as Resolve
    /// logs it.
    static bool AcceptPattern(std::string_view gamePattern);

    /// Names cached over all folders, at most kMaxCachedEntriesPerBound x FolderEntryBound() when a lookup starts
    /// (a single lookup may list the folders on its path beyond that, kMaxListedEntriesPerBound + 1 bounds' worth
    /// at most).
    static constexpr size_t kMaxCachedEntriesPerBound = 16;
    /// Names the folders on one path may hold between them (one listed anew on a miss counting twice), in
    /// FolderEntryBound()s: room for a path through five full folders; a link to its own folder written many times
    /// over is refused.
    static constexpr size_t kMaxListedEntriesPerBound = 6;
    size_t CachedEntries() const { return m_cachedEntries; }

private:
    struct Folder;
    std::optional<std::filesystem::path> Walk(std::string_view gamePath, bool forWrite);
    Folder& RootFolder();
    /// Lists a folder afresh, keeping the count of cached names; false (the folder as it was) when the frame's
    /// listing allowance is spent.
    bool ListInto(Folder& folder, const std::string& diskPath);
    /// The disk path, or nothing (logged) when its links lead outside the game folder.
    std::optional<std::filesystem::path> Checked(std::string_view gamePath, std::string disk,
                                                 const std::string& relative);

    std::filesystem::path m_root;            ///< the game folder on disk
    std::unique_ptr<Folder> m_tree;          ///< cached listings, one node per folder visited
    /// Names held in m_tree; those of a subtree dropped with a vanished folder stay counted until the next reset.
    size_t m_cachedEntries = 0;
    std::optional<std::string> m_realRoot;   ///< the game folder with its links followed, found at first need
};

/// The process's resolver, which every file access of the engine goes through.
PathResolver& GetPathResolver();
