#pragma once
// What decoding pictures may cost in one frame together. Each picture's decode is bounded on its own, but one call
// (a screen, a font or a model naming a dozen large pictures) could decode many such pictures before the frame
// ends, and the game would stand still for all of them. So the frame's decodes share one allowance of work units:
// a unit is about the work of copying one pixel of a plain picture, and each format counts what its decoder walks
// (ImageLoader says how). Units are counted, never timed, so a load takes the same path on a busy machine as on an
// idle one. A picture past what is left of the allowance is not decoded; its load fails as a damaged file's does.
//
// Reading a picture's file is work of the same allowance: one unit for every four bytes read, as a pixel's four
// bytes copied cost one. Otherwise a call naming many distinct large files whose pictures are small, or refused,
// would read them all whole in one frame. A loader reads a file's head first, judges the picture by it (room in the
// budget, and the reading of the rest with the decoding together against what is left) and reads the rest only
// then; an honest 4096 x 4096 picture of any format, read and decoded, fits a frame's allowance of its own. A
// picture refused for what is left stands in as a damaged one does, and the texture cache reads it again only in a
// later frame.
//
// The renderer begins a frame once every pass of the task kernel (after the scripts of the pass have run); what
// the game loads before its first frame shares the first allowance. Everything here runs on the game's thread.

#include <cstdint>
#include <string>

/// The work units a frame's decodes may take together: about two of the costliest honest 4096 x 4096 pictures, or
/// a hundred times the whole sample game's pictures; a few seconds of decoding on a sanitizer build.
constexpr uint64_t kFramePictureWork = uint64_t(1) << 27;

/// A frame begins: its decodes have the whole allowance again.
void BeginPictureWorkFrame();
/// Sets the allowance of each frame from now on (a test's own size) and begins a frame; returns the one it replaces.
uint64_t SetFramePictureWork(uint64_t units);
/// The units left to the frame under way.
uint64_t PictureWorkLeft();
/// Takes `units` of the frame's allowance for one picture's decode. When fewer are left, takes nothing and returns
/// false with a reason in `error`.
bool TakePictureWork(uint64_t units, std::string* error);
/// Whether `units` fit what is left of the frame's allowance, taking nothing: a loader's look ahead, false with the
/// reason TakePictureWork would give.
bool PictureWorkFits(uint64_t units, std::string* error);

/// The units reading `bytes` of a picture file takes.
constexpr uint64_t PictureReadWork(uint64_t bytes) { return (bytes + 3) / 4; }
/// Takes the units of reading `bytes` of a picture file, before they are read; false (nothing taken, a reason in
/// `error`) when fewer are left.
bool TakePictureRead(uint64_t bytes, std::string* error);

/// The frames begun so far: a picture refused for the frame's allowance is tried again only in a later frame.
uint64_t PictureWorkFrame();
