// Linked into every sanitized program of ours. Libraries the program depends on run their
// constructors before any code of ours; some keep blocks on purpose and let go of them later
// (glib's quark table leaves its first block behind when it grows). Leak checking is held off
// from before the first of those constructors until our own library's first constructor, so that
// what those libraries allocate while loading is never reported, and everything else is.
#include <sanitizer/lsan_interface.h>

extern "C" {
int korvainStartupLeakCheckOff = 0;
}

namespace {

void holdLeakCheck()
{
    __lsan_disable();
    korvainStartupLeakCheckOff = 1;
}

// Runs before the constructors of every shared library (unlike any constructor of ours).
__attribute__((section(".preinit_array"), used)) void (*const holdAtStart)() = holdLeakCheck;

// The program's own constructors run after every library's: the check is back on by now even if
// the client library's constructor did not run.
__attribute__((constructor(101))) void resumeLeakCheck()
{
    if (korvainStartupLeakCheckOff) {
        korvainStartupLeakCheckOff = 0;
        __lsan_enable();
    }
}

} // namespace
