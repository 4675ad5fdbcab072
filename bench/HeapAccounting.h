// Heap accounting for a benchmark program: every allocation of the process goes through these, so
// a peak of heap memory can be measured without a second process. Include it in one file of a
// program only.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);
extern "C" void *__libc_memalign(size_t, size_t);

namespace
{
// Bytes the heap holds now, and the most it held since heapPeak was last set.
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};
// While off, allocations go uncounted at no cost: the two counters above are shared by every
// thread, and counting each allocation of a many-threaded stage slows it down. A benchmark of time
// switches counting off and on again only around what it measures; the counts are then net, from
// the moment counting began.
std::atomic<bool> heapAccounting{true};

void account(long long delta)
{
    if (!heapAccounting.load(std::memory_order_relaxed))
        return;
    const long long now = heapInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void *accounted(void *p)
{
    if (p && heapAccounting.load(std::memory_order_relaxed))
        account((long long)malloc_usable_size(p));
    return p;
}
} // namespace

extern "C" {
void *malloc(size_t size)
{
    return accounted(__libc_malloc(size));
}
void *calloc(size_t n, size_t size)
{
    return accounted(__libc_calloc(n, size));
}
void *realloc(void *p, size_t size)
{
    const long long before =
        p && heapAccounting.load(std::memory_order_relaxed) ? (long long)malloc_usable_size(p) : 0;
    void *q = __libc_realloc(p, size);
    if (q || size == 0)
        account(-before);
    return accounted(q);
}
void free(void *p)
{
    if (p && heapAccounting.load(std::memory_order_relaxed))
        account(-(long long)malloc_usable_size(p));
    __libc_free(p);
}
void *memalign(size_t alignment, size_t size)
{
    return accounted(__libc_memalign(alignment, size));
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return accounted(__libc_memalign(alignment, size));
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return 12; // ENOMEM
    *out = accounted(p);
    return 0;
}
}
