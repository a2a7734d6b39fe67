/*
 * Keeps one frame's picture allowance, the units spent from it and a count of frames begun, all
 * shared by the functions here. Fits compares units with what is left; the two Take calls charge
 * only what fits, and beginning a frame zeroes the spending.
 */
#include "Render/PictureWork.h"

namespace {

uint64_t g_allowance = kFramePictureWork;
uint64_t g_spent = 0;
uint64_t g_frame = 0;

} // namespace

void BeginPictureWorkFrame()
{
    g_spent = 0;
    ++g_frame;
}

uint64_t PictureWorkFrame() { return g_frame; }

uint64_t SetFramePictureWork(uint64_t units)
{
    const uint64_t previous = g_allowance;
    g_allowance = units;
    // Starts the new allowance whole and advances the frame count.
    BeginPictureWorkFrame();
    return previous;
}

uint64_t PictureWorkLeft() { return g_spent < g_allowance ? g_allowance - g_spent : 0; }

bool PictureWorkFits(uint64_t units, std::string* error)
{
    if (units > PictureWorkLeft()) {
        *error = "not decoded in this frame: its decoding (" + std::to_string(units) + " units) is past the " +
                 std::to_string(PictureWorkLeft()) + " units of picture work left to the frame";
        return false;
    }
    return true;
}

bool TakePictureWork(uint64_t units, std::string* error)
{
    if (!PictureWorkFits(units, error))
        return false;
    g_spent += units;
    return true;
}

bool TakePictureRead(uint64_t bytes, std::string* error)
{
    // Rounded up: 5 bytes cost 2 units.
    const uint64_t units = PictureReadWork(bytes);
    if (units > PictureWorkLeft()) {
        *error = "not read in this frame: reading its " + std::to_string(bytes) + " bytes (" + std::to_string(units) +
                 " units) is past the " + std::to_string(PictureWorkLeft()) + " units of picture work left to the frame";
        return false;
    }
    g_spent += units;
    return true;
}
