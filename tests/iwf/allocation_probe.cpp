// Replaces the global operator new to record the largest single request, so tests can show that
// a corrupt count never turns into a huge allocation.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/iwf/iwf_test_files.h"

namespace
{
// Atomic because any thread may allocate. Its constant initialization makes it usable by
// allocations that run before main.
std::atomic<size_t> largest{0};

void* Allocate(size_t size)
{
    size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the current maximum, so the loop ends as soon as another
    // thread has stored a size at least as large.
    while (size > seen && !largest.compare_exchange_weak(seen, size))
    {
    }
    // The size is recorded before this call, so a huge request counts even if it fails. Zero
    // becomes one byte because malloc(0) may return null, which would be taken for failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

size_t LargestAllocation()
{
    return largest.load();
}

void ResetLargestAllocation()
{
    largest.store(0);
}

void* operator new(size_t size)
{
    return Allocate(size);
}

void* operator new[](size_t size)
{
    return Allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
