// The counter and the replacement allocation functions live in this one file, so that a test
// that uses the counter always links the replacements with it.
#include "alloc_counter.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with macros and Clang through __has_feature, so both ways are
// tried.
#define ORTLE_ALLOC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORTLE_ALLOC_SANITIZED 1
#endif
#endif

#include <malloc.h>

#ifndef ORTLE_ALLOC_SANITIZED
// glibc's own allocator under its second names; the replacements below forward to them.
extern "C" {
// Calling these rather than malloc and free keeps the replacements from calling themselves, and
// keeps an operator new from being counted a second time as a malloc.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}
#endif

namespace {

// One per thread, shared by the counters living on it. The totals are never reset; a counter
// remembers where they stood and subtracts.
struct Tally {
    // How many counters live on this thread; nothing is counted at 0.
    unsigned armed;
    std::uint64_t allocations;
    std::uint64_t frees;
    // Signed, because freeing blocks obtained before counting began can take it below zero.
    std::int64_t bytes;  // held, while armed: allocated less given back
    std::int64_t peak;   // the most `bytes` reached since the innermost counter started
};

// Plain data read without a guard function or allocation, so that malloc itself may touch it.
[[gnu::tls_model("initial-exec")]] constinit thread_local Tally tally{};

inline void count_allocation() noexcept {
    if (tally.armed != 0) ++tally.allocations;
}

inline void count_free() noexcept {
    if (tally.armed != 0) ++tally.frees;
}

// The size of a block as the allocator keeps it, the same when it is given and when it is taken back.
inline std::int64_t block_size(void* block) noexcept {
    // The usable size may exceed the size asked for, but it needs no record of the request and
    // cancels out exactly when the same block is freed.
    return block == nullptr ? 0 : static_cast<std::int64_t>(::malloc_usable_size(block));
}

inline void count_bytes_taken(void* block) noexcept {
    if (tally.armed == 0 || block == nullptr) return;
    tally.bytes += block_size(block);
    if (tally.bytes > tally.peak) tally.peak = tally.bytes;
}

inline void count_bytes_given_back(void* block) noexcept {
    if (tally.armed != 0) tally.bytes -= block_size(block);
}

#ifdef ORTLE_ALLOC_SANITIZED
// Under a sanitizer malloc is not replaced here, so these calls reach its allocator and each block
// is still counted once, by allocate and release.
void* raw_allocate(std::size_t size) noexcept { return std::malloc(size); }
void* raw_allocate_aligned(std::size_t alignment, std::size_t size) noexcept {
    void* block = nullptr;
    return ::posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}
void raw_free(void* block) noexcept { std::free(block); }
#else
void* raw_allocate(std::size_t size) noexcept { return __libc_malloc(size); }
void* raw_allocate_aligned(std::size_t alignment, std::size_t size) noexcept {
    return __libc_memalign(alignment, size);
}
void raw_free(void* block) noexcept { __libc_free(block); }
#endif

void* allocate(std::size_t size, std::size_t alignment) {
    // operator new must return a non-null pointer even for size 0, so one byte is asked for.
    if (size == 0) size = 1;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    for (;;) {
        // The plain allocator already aligns for max_align_t. Where that is 16, an alignment of 16
        // takes the plain path and 64 the aligned one.
        void* block = alignment > alignof(std::max_align_t) ? raw_allocate_aligned(alignment, size) : raw_allocate(size);
        if (block != nullptr) {
            count_allocation();
            count_bytes_taken(block);
            return block;
        }
        // The standard contract of operator new: the handler may release memory, after which the
        // allocation is tried again, or it may throw or end the program. With no handler
        // installed, bad_alloc is thrown.
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
    // The nothrow forms still run the new-handler loop, and whatever it throws becomes a null
    // pointer here.
    try {
        return allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    count_free();
    // The size is read before the block is freed, since afterwards the pointer may no longer be
    // looked at.
    count_bytes_given_back(block);
    raw_free(block);
}

constexpr std::size_t plain = alignof(std::max_align_t);

}  // namespace

namespace ortle::base::testing {

AllocationCounter::AllocationCounter()
    : allocations_at_start_(tally.allocations),
      frees_at_start_(tally.frees),
      bytes_at_start_(tally.bytes),
      outer_peak_(tally.peak) {
    ++tally.armed;
    // The peak restarts from what is held now, the outer counter's peak having been saved above.
    // With 200 bytes held and an outer peak of 1000, the new peak starts at 200; 300 bytes more
    // raise it to 500, and peak_bytes gives 300.
    tally.peak = tally.bytes;
}

AllocationCounter::~AllocationCounter() {
    --tally.armed;
    // The outer counter gets back the larger of its saved peak and the one reached meanwhile: 1000
    // against 500 gives 1000. This relies on counters ending in the reverse order of their start,
    // on the thread that made them.
    if (outer_peak_ > tally.peak) tally.peak = outer_peak_;
}

std::uint64_t AllocationCounter::peak_bytes() const {
    // Compared before subtracting, so the result never wraps when converted to unsigned.
    return tally.peak > bytes_at_start_ ? static_cast<std::uint64_t>(tally.peak - bytes_at_start_) : 0;
}

std::uint64_t AllocationCounter::allocations() const { return tally.allocations - allocations_at_start_; }

std::uint64_t AllocationCounter::frees() const { return tally.frees - frees_at_start_; }

bool AllocationCounter::counts_c_allocations() {
#ifdef ORTLE_ALLOC_SANITIZED
    return false;
#else
    return true;
#endif
}

}  // namespace ortle::base::testing

// The replaceable C++ allocation functions, every form.
void* operator new(std::size_t size) { return allocate(size, plain); }
void* operator new[](std::size_t size) { return allocate(size, plain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, plain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, plain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
// The size and alignment passed to the delete forms are ignored: release asks the allocator for
// the size, and one raw_free serves plain and aligned blocks alike.
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

#ifndef ORTLE_ALLOC_SANITIZED
// The C allocation functions, replaced for the whole program (glibc's own calls included).
extern "C" {

void* malloc(std::size_t size) noexcept {
    count_allocation();
    void* block = __libc_malloc(size);
    // Counted after the call because the size is known only once the block exists; a null result
    // adds no bytes.
    count_bytes_taken(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    count_allocation();
    void* block = __libc_calloc(count, size);
    count_bytes_taken(block);
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    // A new block, a block given back (size 0), or a block moved or resized: one of each.
    if (block == nullptr) {
        count_allocation();
    } else if (size == 0) {
        count_free();
    } else {
        count_allocation();
        count_free();
    }
    // Measured before the call, because a successful realloc may already have freed the old block.
    const std::int64_t before = block_size(block);
    void* moved = __libc_realloc(block, size);
    // A failed resize keeps the block as it was.
    if (moved != nullptr || size == 0) {
        // The old size comes off before the new one goes on, so a resize never shows both in the
        // peak: with 100 bytes held, a block going from 40 to 72 takes them to 60 and then 132.
        // For size 0 the result is null and only the subtraction counts.
        if (tally.armed != 0) tally.bytes -= before;
        count_bytes_taken(moved);
    }
    return moved;
}

void free(void* block) noexcept {
    if (block != nullptr) count_free();
    count_bytes_given_back(block);
    __libc_free(block);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16 and
    // is refused. Errors are returned as codes, and `out` is written only on success.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    count_allocation();
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    count_bytes_taken(block);
    *out = block;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    // Unlike posix_memalign, this accepts powers of two smaller than a pointer and reports a bad
    // alignment through errno and a null result.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    count_allocation();
    void* block = __libc_memalign(alignment, size);
    count_bytes_taken(block);
    return block;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    count_allocation();
    void* block = __libc_memalign(alignment, size);
    count_bytes_taken(block);
    return block;
}

}  // extern "C"
#endif
