/*
 * Replaces the global allocation functions so that every plain, array and nothrow operator new
 * adds one to a process-wide counter before taking memory from malloc. The matching deletes hand
 * that memory back with free. heapAllocationCount reads the counter, so a benchmark can compare
 * two readings taken around a path.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The benchmarks replace the global allocation functions with counting ones, so
// that a benchmark can check that a path allocates nothing.
namespace
{
// The counter is atomic, so allocations on any thread are counted without a lock. Relaxed order is
// enough because only the total is read.
std::atomic<std::int64_t> allocations { 0 };

void* allocate (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);

    // A request for zero bytes asks malloc for one, so a null result can only mean failure.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
}

std::int64_t velmarr::bench::heapAllocationCount() noexcept
{
    return allocations.load (std::memory_order_relaxed);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms count as well, and they turn a failed allocation into nullptr.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Every form frees with std::free, which matches the malloc in allocate; the sized forms ignore
// the size.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
