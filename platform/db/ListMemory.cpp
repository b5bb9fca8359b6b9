#include "platform/db/ListMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The smallest values at which a search over half of a million articles
// reads its rows into memory already faulted in (measured with
// bench_collection_search); 32 MiB is not enough.
constexpr int kKeptBytes = 64 << 20;
// The heap's reserve above what is in use at start-up, whose first use
// comes in huge pages where the system hands them out on request: a
// 100,000-article list and the tree of 100,000 categories fault in some
// ten thousand small pages otherwise, which on a virtual machine costs
// more than reading them. Under kKeptBytes, so that freeing it keeps it.
constexpr std::size_t kHugeBytes = std::size_t(60) << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

} // namespace

void KeepListMemory()
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    // Grows the heap by kHugeBytes and gives the block back at once: the
    // heap keeps it, untouched, and asks for huge pages for it.
    const auto heapEnd = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
    const std::uintptr_t before = heapEnd();
    void *block = std::malloc(kHugeBytes);
    const std::uintptr_t after = heapEnd();
    std::free(block);
    const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = after & ~(kHugePage - 1);
    if (block && to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}
