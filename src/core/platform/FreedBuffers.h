#pragma once

// Transfers take and free buffers of a megabyte and more all the time. Left to itself the allocator
// hands most of them back to the system, and the next buffer is faulted in afresh one small page at
// a time; on systems where page faults are dear that costs more than the cipher and the digest of
// the same bytes. Kept for reuse, within a bound, they fault in once.
namespace FreedBuffers {

// What the allocator keeps for reuse at most, above what is in use.
constexpr long kKeptBytes = 16L * 1024 * 1024;

// Call once, first thing in main(), before any thread starts. Where the allocator has no such
// setting nothing changes.
void keepForReuse();

} // namespace FreedBuffers
