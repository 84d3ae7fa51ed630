// Linked into every sanitized program of ours. Libraries the program depends on run their
// constructors before any code of ours; some keep blocks on purpose and let go of them later
// (glib's quark table leaves its first block behind when it grows). Leak checking is held off
// from before the first of those constructors until our own library's first constructor, so that
// what those libraries allocate while loading is never reported, and everything else is.
#include <sanitizer/lsan_interface.h>

extern "C" {
int korvainStartupLeakCheckOff = 0;

// The leak check finds a thread's dynamic TLS blocks by watching __tls_get_addr, and clang 14's
// runtime takes the 16 bytes before a block that starts 16 bytes past a page for an old glibc's
// header of its bounds: with glibc's blocks from malloc, that is the allocator's own chunk header,
// and the check's tracer scans a range of gigabytes from near 0 and dies on it ("Tracer caught
// signal 11"), failing a test that passed. One block in 256 starts there. Those blocks are heap
// chunks the thread's TLS vector points to, so the check still reaches what they hold.
const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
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
