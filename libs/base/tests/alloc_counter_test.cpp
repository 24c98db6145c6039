/*
 * Measures heap use over scopes: a counter starts from zero where it is built and is read before
 * it ends. Table tests pass rows to one helper, which runs each row's work under a fresh counter
 * and compares the totals. The rows for malloc and its relatives are skipped when the counter
 * reports that it can't see C allocations. The other tests check that overlapping counters don't
 * disturb one another and that the peak follows bytes held at one time, not bytes requested in
 * total.
 */
#include "alloc_counter.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

using testing::AllocationCounter;

// Keeps the compiler from proving a block unused and leaving out its allocation.
void keep(void* block) { asm volatile("" : : "g"(block) : "memory"); }

// An alignment of 64 is above what plain operator new promises on common platforms, so new and
// delete of this type go through the overloads that take std::align_val_t.
struct alignas(64) Wide {
    char bytes[64];
};

struct Case {
    const char* name;
    std::function<void()> work;
    std::uint64_t allocations;
    std::uint64_t frees;
};

void expect_counts(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Both totals are copied out before any check runs. A failing EXPECT_EQ builds strings,
        // and their frees would show up in the second check if it read the live counter.
        std::uint64_t allocations = 0;
        std::uint64_t frees = 0;
        {
            AllocationCounter counter;
            c.work();
            allocations = counter.allocations();
            frees = counter.frees();
        }
        EXPECT_EQ(allocations, c.allocations) << c.name;
        EXPECT_EQ(frees, c.frees) << c.name;
    }
}

TEST(AllocationCounter, CountsEveryFormOfNewAndDelete) {
    expect_counts({
        {"new and delete", [] { int* p = new int(1); keep(p); delete p; }, 1, 1},
        {"array", [] { int* p = new int[8]; keep(p); delete[] p; }, 1, 1},
        {"nothrow", [] { int* p = new (std::nothrow) int(1); keep(p); delete p; }, 1, 1},
        {"nothrow array", [] { int* p = new (std::nothrow) int[3]; keep(p); delete[] p; }, 1, 1},
        {"aligned", [] { Wide* p = new Wide; keep(p); delete p; }, 1, 1},
        {"aligned array", [] { Wide* p = new Wide[2]; keep(p); delete[] p; }, 1, 1},
        {"aligned nothrow", [] { Wide* p = new (std::nothrow) Wide; keep(p); delete p; }, 1, 1},
        {"operator calls",
         [] {
             void* p = ::operator new(10);
             keep(p);
#if defined(__cpp_sized_deallocation)
             ::operator delete(p, 10);
#else
             ::operator delete(p);
#endif
             void* q = ::operator new(100, std::align_val_t{128});
             keep(q);
             ::operator delete(q, std::align_val_t{128});
         },
         2, 2},
        {"delete of null", [] { int* p = nullptr; keep(&p); delete p; }, 0, 0},
        {"a growing vector",
         [] {
             // Doubling allocates four times for five elements. Three old buffers are freed while
             // growing and the last by the destructor, which runs before the totals are read. A
             // library growing by half would go through 1, 2, 3, 4 and 6, giving five of each.
             std::vector<int> v;
             for (int i = 0; i < 5; ++i) v.push_back(i);  // capacities 1, 2, 4, 8
             keep(v.data());
         },
         4, 4},
        {"nothing", [] {}, 0, 0},
    });
    // Aligned blocks are aligned.
    auto wide = std::make_unique<Wide>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
}

TEST(AllocationCounter, CountsTheCAllocatorOutsideSanitizerBuilds) {
    if (!AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "a sanitizer owns malloc in this build";
    expect_counts({
        {"malloc and free", [] { void* p = std::malloc(10); keep(p); std::free(p); }, 1, 1},
        {"calloc", [] { void* p = std::calloc(4, 4); keep(p); std::free(p); }, 1, 1},
        {"realloc from null, grow, to zero",
         [] {
             void* p = std::realloc(nullptr, 8);
             keep(p);
             // Resizing a live block counts as one allocation and one free. With the allocation
             // from null before it and the free at size zero after it, the row adds up to 2 and 2.
             p = std::realloc(p, 4096);
             keep(p);
             p = std::realloc(p, 0);
             keep(p);
         },
         2, 2},
        {"posix_memalign",
         [] {
             void* p = nullptr;
             if (::posix_memalign(&p, 256, 10) == 0) {
                 keep(p);
                 std::free(p);
             }
         },
         1, 1},
        {"posix_memalign with a bad alignment", [] { void* p = nullptr; keep(&p); (void)::posix_memalign(&p, 3, 10); },
         0, 0},
        {"aligned_alloc", [] { void* p = std::aligned_alloc(64, 128); keep(p); std::free(p); }, 1, 1},
        {"memalign", [] { void* p = ::memalign(32, 64); keep(p); std::free(p); }, 1, 1},
        // The C library's own allocations go through the same functions.
        {"strdup", [] { char* p = ::strdup("copied"); keep(p); std::free(p); }, 1, 1},
        {"free of null", [] { void* p = nullptr; keep(&p); std::free(p); }, 0, 0},
    });
    void* p = nullptr;
    ASSERT_EQ(::posix_memalign(&p, 256, 10), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    std::free(p);
    errno = 0;
    // 96 is a multiple of 48, so the alignment is the one thing wrong with the request. volatile
    // keeps the compiler from reasoning about the constant.
    volatile std::size_t not_a_power_of_two = 48;
    EXPECT_EQ(std::aligned_alloc(not_a_power_of_two, 96), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(AllocationCounter, NestedCountersEachCountFromTheirOwnStart) {
    AllocationCounter outer;
    int* a = new int(1);
    keep(a);
    {
        AllocationCounter inner;
        // This block is older than the inner counter, which therefore sees a free with no
        // allocation to match: 0 and 1.
        delete a;
        EXPECT_EQ(inner.allocations(), 0u);
        EXPECT_EQ(inner.frees(), 1u);
    }
    // The inner counter's end does not stop the outer one.
    int* b = new int(2);
    keep(b);
    delete b;
    // a and b make two of each. The total also relies on the passing checks above allocating
    // nothing, since the outer counter was running then.
    EXPECT_EQ(outer.allocations(), 2u);
    EXPECT_EQ(outer.frees(), 2u);
}

TEST(AllocationCounter, PeakBytesAreTheMostHeldAtOnce) {
    AllocationCounter counter;
    EXPECT_EQ(counter.peak_bytes(), 0u);
    {
        // Two blocks held together, then a third after both are gone: the peak is the two.
        auto a = std::make_unique<char[]>(100'000);
        auto b = std::make_unique<char[]>(50'000);
        keep(a.get());
        keep(b.get());
    }
    // Smaller than the earlier peak, so it must not change it. A counter that didn't subtract
    // frees would reach 270,000.
    auto c = std::make_unique<char[]>(120'000);
    keep(c.get());
    EXPECT_GE(counter.peak_bytes(), 150'000u);
    EXPECT_LT(counter.peak_bytes(), 151'000u);
    // Freed before the next block, or 120,000 and 400,000 would be held together and the outer
    // peak would pass its bound of 410,000.
    c.reset();

    // An inner counter sees only its own, and its peak still counts for the outer one.
    {
        AllocationCounter inner;
        auto d = std::make_unique<char[]>(400'000);
        keep(d.get());
        EXPECT_GE(inner.peak_bytes(), 400'000u);
        EXPECT_LT(inner.peak_bytes(), 410'000u);  // a large block is whole pages
    }
    EXPECT_GE(counter.peak_bytes(), 400'000u);
    EXPECT_LT(counter.peak_bytes(), 410'000u);
}

TEST(AllocationCounter, PeakBytesFollowTheCAllocator) {
    if (!AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "a sanitizer owns malloc in this build";
    AllocationCounter counter;
    void* p = std::malloc(1000);
    keep(p);
    // Held bytes go from 1,000 to 300,000 to 10, so the peak comes from the middle size. Shrinking
    // lowers what is held but not the peak.
    p = std::realloc(p, 300'000);
    keep(p);
    p = std::realloc(p, 10);
    keep(p);
    std::free(p);
    EXPECT_GE(counter.peak_bytes(), 300'000u);
    EXPECT_LT(counter.peak_bytes(), 310'000u);
    // Everything was given back: a new counter starts from nothing held.
    AllocationCounter after;
    EXPECT_EQ(after.peak_bytes(), 0u);
}

}  // namespace
}  // namespace ortle::base
