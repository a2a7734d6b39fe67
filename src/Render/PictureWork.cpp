#include "Render/PictureWork.h"

namespace {

uint64_t g_allowance = kFramePictureWork;
uint64_t g_spent = 0;

} // namespace

void BeginPictureWorkFrame() { g_spent = 0; }

uint64_t SetFramePictureWork(uint64_t units)
{
    const uint64_t previous = g_allowance;
    g_allowance = units;
    g_spent = 0;
    return previous;
}

uint64_t PictureWorkLeft() { return g_spent < g_allowance ? g_allowance - g_spent : 0; }

bool TakePictureWork(uint64_t units, std::string* error)
{
    if (units > PictureWorkLeft()) {
        *error = "not decoded in this frame: its decoding (" + std::to_string(units) + " units) is past the " +
                 std::to_string(PictureWorkLeft()) + " units of picture work left to the frame";
        return false;
    }
    g_spent += units;
    return true;
}
