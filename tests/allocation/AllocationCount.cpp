/*
 * Passes each replaced allocation function on to glibc's own __libc_ entry points, which keeps
 * malloc from calling itself, and adds to a per-thread tally on the way. An AllocationCount turns
 * that tally on for its thread and off again when destroyed. Frees go through uncounted.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingOnThisThread = false;
thread_local long allocationsOnThisThread = 0;

void noteAllocation() noexcept
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
}

// Goes straight to __libc_malloc, since calling malloc here would count one new twice.
void* allocateOrThrow (size_t size)
{
    noteAllocation();
    // A request for 0 bytes asks for 1, because malloc may answer 0 with null, which would throw
    // here as a failure.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The tally belongs to the thread, not the object, so a second instance alive on the same thread
// would restart the first one's count.
AllocationCount::AllocationCount()
{
    allocationsOnThisThread = 0;
    countingOnThisThread = true;
}

AllocationCount::~AllocationCount() { countingOnThisThread = false; }

long AllocationCount::read() const { return allocationsOnThisThread; }

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}
// Counts one per call, even when the block shrinks or stays in place.
extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}
extern "C" void free (void* p) { __libc_free (p); }

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
