#pragma once

#include <QtGlobal>

#include <functional>

// What code asks the allocator for, counted where it asks (malloc, new and their kin, on every
// thread). Unlike the process's resident size, this does not depend on what the allocator keeps
// of freed blocks, on the sanitiser's quarantine or on how the kernel maps pages: the same work
// counts the same on every machine.
namespace AllocationCount {

// The most that `work` held at once of what it asked for, above what was held when it began,
// in bytes; -1 when nothing can be counted.
qint64 peakGrowth(const std::function<void()> &work);

} // namespace AllocationCount
