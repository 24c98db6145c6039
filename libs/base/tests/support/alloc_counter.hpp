#pragma once
// Counts the heap allocations and frees this thread makes while an AllocationCounter lives:
//   AllocationCounter counter; process(block); EXPECT_EQ(counter.allocations(), 0u);
// operator new and delete in all their forms are always counted; C malloc, calloc, realloc, free,
// posix_memalign, aligned_alloc and memalign too (so C libraries are seen), except in sanitizer
// builds, whose own allocator must keep those. Counters may nest; each counts from its own start.
// The bytes held are counted too (each block as the allocator sized it), for a test that bounds
// the memory a piece of work takes at its worst:
//   AllocationCounter counter; read(file); EXPECT_LT(counter.peak_bytes(), 64u << 20);

#include <cstdint>

namespace ortle::base::testing {

class AllocationCounter {
public:
    // Starts counting on the calling thread.
    AllocationCounter();
    // Stops counting on this thread once no other counter of it lives.
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Blocks this thread obtained since the counter started (a realloc of a block counts once here).
    std::uint64_t allocations() const;
    // Blocks this thread gave back since the counter started (a realloc of a block counts once here).
    std::uint64_t frees() const;

    // The most bytes this thread held at once since the counter started, over what it held at
    // the start (blocks given back that it held before count against it). While a counter nested
    // inside this one lives, this one's figure is its own from the inner counter's start.
    std::uint64_t peak_bytes() const;

    // Whether C allocations are counted in this build (false under a sanitizer).
    static bool counts_c_allocations();

private:
    std::uint64_t allocations_at_start_;
    std::uint64_t frees_at_start_;
    std::int64_t bytes_at_start_;
    std::int64_t outer_peak_;
};

}  // namespace ortle::base::testing
