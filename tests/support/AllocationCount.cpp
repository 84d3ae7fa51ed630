/*
 * Measures the peak of memory held while a piece of work runs. Counted blocks pass through
 * allocated() and freed(), which keep a running total and its high-water mark in two atomics
 * shared by all threads. The calls arrive from the address sanitiser's hooks or, without it, from
 * replacements of the C allocation functions; startCounting() hides which. peakGrowth() resets the
 * mark to the current total, so calls of it must not overlap.
 */
#include "AllocationCount.h"

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVAIN_ASAN 1
#endif

namespace {

// Bytes asked for and not yet freed since counting began, and their most since the last look.
std::atomic<qint64> held{0};
std::atomic<qint64> highest{0};

void allocated(qint64 size)
{
    const qint64 now = held.fetch_add(size, std::memory_order_relaxed) + size;
    qint64 seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`. With now at 150 and a mark of 120, another thread may
    // store 170 first; then 150 > 170 is false and the larger mark stays.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void freed(qint64 size)
{
    held.fetch_sub(size, std::memory_order_relaxed);
}

} // namespace

#ifdef KORVAIN_ASAN

#include <sanitizer/allocator_interface.h>

namespace {

void onMalloc(const volatile void *, size_t size)
{
    allocated(qint64(size));
}

// Called before the block is released: the sanitiser still knows what was asked for it.
void onFree(const volatile void *pointer)
{
    if (pointer)
        freed(qint64(__sanitizer_get_allocated_size(pointer)));
}

bool startCounting()
{
    // Static, so the hooks go in once; a second pair would count each block twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}

} // namespace

#else

// Without a sanitiser the program's own allocation functions stand in for glibc's, which they
// call, counting each block by the size glibc gives it.
#include <cerrno>
#include <cstdint>
#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
void __libc_free(void *pointer);
}

namespace {

void *counted(void *pointer)
{
    if (pointer)
        allocated(qint64(malloc_usable_size(pointer)));
    return pointer;
}

bool startCounting()
{
    return true;
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void *realloc(void *pointer, size_t size)
{
    const size_t before = pointer ? malloc_usable_size(pointer) : 0;
    void *moved = __libc_realloc(pointer, size);
    // On failure the old block lives on and stays counted; with size 0 glibc frees it and returns
    // null. Its size had to be read before the call.
    if (moved || size == 0)
        freed(qint64(before));
    return counted(moved);
}

void *reallocarray(void *pointer, size_t count, size_t size)
{
    // With a 64-bit size_t, 2^63 elements of 2 bytes would wrap to 0, and realloc would free the
    // block.
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(pointer, count * size);
}

void *memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    // An alignment of 24 is a multiple of 8 but no power of two: 24 & 23 is 16, so it is refused.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *pointer = counted(__libc_memalign(alignment, size));
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void *valloc(size_t size)
{
    return counted(__libc_valloc(size));
}

void *pvalloc(size_t size)
{
    return counted(__libc_pvalloc(size));
}

void free(void *pointer)
{
    if (pointer)
        freed(qint64(malloc_usable_size(pointer)));
    __libc_free(pointer);
}
}

#endif

qint64 AllocationCount::peakGrowth(const std::function<void()> &work)
{
    if (!startCounting())
        return -1;
    const qint64 before = held.load();
    highest.store(before);
    work();
    // From 1000 bytes held, work that takes 300, frees them and takes 200 gives 300.
    return highest.load() - before;
}
