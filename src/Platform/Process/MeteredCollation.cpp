#include "Platform/Process/MeteredCollation.h"

#include <dlfcn.h>

#include <cstring>

namespace {

thread_local uint64_t t_collatedBytes = 0;
thread_local uint64_t t_alarmEvery = 0;
thread_local uint64_t t_alarmAt = 0;
thread_local void (*t_alarm)() = nullptr;

using Collate = int (*)(const char*, const char*);

/// The definition that the program's own one stands in front of: the C library's, or a sanitizer's before it.
Collate NextCollate()
{
    static const Collate next = reinterpret_cast<Collate>(dlsym(RTLD_NEXT, "strcoll"));
    return next;
}

} // namespace

uint64_t CollatedBytes() { return t_collatedBytes; }

void SetCollationAlarm(uint64_t every, void (*alarm)())
{
    t_alarmEvery = every;
    t_alarmAt = t_collatedBytes + every;
    t_alarm = alarm;
}

extern "C" [[gnu::visibility("default")]] int strcoll(const char* a, const char* b) noexcept
{
    size_t same = 0;
    while (a[same] == b[same] && a[same] != '\0')
        ++same;
    t_collatedBytes += same + 1;
    if (t_alarm && t_collatedBytes >= t_alarmAt) {
        t_alarmAt = t_collatedBytes + t_alarmEvery;
        t_alarm();
    }
    // With no other definition to hand on to, bytes are ordered as the C locale orders them: the program never
    // sets another.
    const Collate next = NextCollate();
    return next ? next(a, b) : std::strcmp(a, b);
}
