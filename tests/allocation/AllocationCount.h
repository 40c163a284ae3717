#pragma once

// Counts every heap allocation made on the calling thread while an AllocationCount
// lives. AllocationCount.cpp replaces the global operator new and delete and the C
// allocation functions (which the framework's own heap blocks use) for the whole
// process, so it cannot share a process with a sanitizer's allocator. A program that
// loads a plug-in module must also export those symbols (see tests/soak), or the
// module binds them to the C and C++ libraries and goes uncounted.
class AllocationCount
{
public:
    AllocationCount();
    ~AllocationCount();

    AllocationCount (const AllocationCount&) = delete;
    AllocationCount& operator= (const AllocationCount&) = delete;

    long read() const;
};
