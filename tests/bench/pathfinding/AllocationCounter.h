// Counts the process's heap allocations (operator new replaced in AllocationCounter.cpp).
#pragma once

namespace hf::bench {
// Allocations made through operator new since start-up.
long AllocationCount();
}  // namespace hf::bench
