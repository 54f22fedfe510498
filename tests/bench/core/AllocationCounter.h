// Allocations made by the process so far (every global operator new counts).
#pragma once

long long AllocationCount();
