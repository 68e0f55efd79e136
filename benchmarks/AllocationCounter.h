#pragma once

#include <cstdint>

namespace velmarr::bench
{

/** How many times the global operator new has run in this process so far. */
std::int64_t heapAllocationCount() noexcept;

} // namespace velmarr::bench
