#include "FreedBuffers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedBuffers::keepForReuse()
{
#if defined(__GLIBC__)
    // Buffers up to a quarter of the bound come from the heap instead of a mapping of their own,
    // which would be returned, and faulted in again, with every buffer; the heap's free top is
    // returned only beyond the bound. Both settings also end glibc's own guesswork, which raises
    // them only after the first large buffer went back and then trims the heap at twice its size.
    mallopt(M_MMAP_THRESHOLD, int(kKeptBytes / 4));
    mallopt(M_TRIM_THRESHOLD, int(kKeptBytes));
#endif
}
