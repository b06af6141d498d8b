#pragma once

#include <cstddef>

// Large arrays that are filled in one go. Fresh memory comes from the system one small page at a
// time, and on some systems each of those page faults costs more than filling the page; backed by
// huge pages, a run's action list faults in a few dozen times instead of tens of thousands.
namespace LargePages {

// Bytes of one huge page: ranges shorter than this gain nothing.
constexpr std::size_t kHugePageBytes = std::size_t(2) * 1024 * 1024;

// Asks the system to back the whole huge pages inside the range with huge pages where it allows
// that; memory outside the range is never touched. Only a hint: nothing changes where the system
// declines, and the memory's contents and use stay as they are.
void prefer(void *start, std::size_t length);

} // namespace LargePages
