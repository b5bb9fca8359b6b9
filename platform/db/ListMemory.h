#pragma once

// Sets glibc's allocator, once, before the program's first thread starts,
// so that the memory of a long list read on a worker thread is reused by
// the next one instead of being handed back to the system and faulted in
// afresh (at 500,000 rows that costs more than reading them): every thread
// allocates from one arena; up to 64 MiB free at the top of the heap is
// kept; blocks under 64 MiB come from the heap rather than from mmap. A
// list's memory still goes back to the heap when the list closes. The heap
// starts with 60 MiB in reserve, marked for transparent huge pages, so that
// the first long lists are faulted in 2 MiB at a time.
void KeepListMemory();
