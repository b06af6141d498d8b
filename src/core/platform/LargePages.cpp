#include "LargePages.h"

#include <cstdint>
#include <sys/mman.h>

void LargePages::prefer(void *start, std::size_t length)
{
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = begin + length;
    // Only the huge pages wholly inside the range: the memory around it may belong to others.
    const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~std::uintptr_t(kHugePageBytes - 1);
    const std::uintptr_t last = end & ~std::uintptr_t(kHugePageBytes - 1);
    if (start == nullptr || last <= first)
        return;
    // Refused where huge pages are switched off: then the memory is used as it is.
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}
