// The client library's first constructor: leak checking held off by the program's start-up
// comes back here, before any static object of ours is built.
#include <sanitizer/lsan_interface.h>

extern "C" {
__attribute__((weak)) extern int korvainStartupLeakCheckOff;
}

namespace {

__attribute__((constructor(101))) void resumeLeakCheck()
{
    if (&korvainStartupLeakCheckOff != nullptr && korvainStartupLeakCheckOff) {
        korvainStartupLeakCheckOff = 0;
        __lsan_enable();
    }
}

} // namespace
