#include "platform/db/ListMemory.h"

#include <malloc.h>

namespace {

// The smallest values at which a search over half of a million articles
// reads its rows into memory already faulted in (measured with
// bench_collection_search); 32 MiB is not enough.
constexpr int kKeptBytes = 64 << 20;

} // namespace

void KeepListMemory()
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
}
