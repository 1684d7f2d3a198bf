#include "shell/HeapStart.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velvena {

namespace {

constexpr std::size_t kMb = std::size_t(1) << 20;
// What a start-up writes into fresh memory: the widgets, the fonts' caches and the database's
// page cache. Growing the heap once by this much keeps every later step of the start from
// asking the system for more.
constexpr std::size_t kHeapStep = 64 * kMb;
// glibc's own ceiling for its sliding threshold: blocks below it come from the heap, as they do
// in a long-running glibc program once it has freed one block that large.
constexpr int kMapThreshold = 32 * kMb;
constexpr std::uintptr_t kHugePage = 2 * kMb;

} // namespace

void PrepareHeap()
{
    // Each first write to a fresh 4 KB page costs a trip into the kernel, and on a virtual machine
    // that trip is dear: about a quarter of the start-up went there. Backed by 2 MB pages, the
    // same memory costs one trip per 2 MB. The step is only reserved; what is never written is
    // never taken, and where the system has huge pages switched off the advice changes nothing.
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TOP_PAD, int(kHeapStep));
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // One block too large for what the heap holds yet makes it grow by the step; freed, it stays
    // with the heap (the step is the pad the heap keeps).
    void *volatile grow = std::malloc(kMb);
    std::free(grow);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = after & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

} // namespace velvena
