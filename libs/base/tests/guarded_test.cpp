/*
 * Tests on a single thread when Guarded counts a holder as failed: when an exception leaves the
 * scope of the guard, not when one is caught inside it or was already unwinding before the lock
 * was taken. Poison is a mark beside the value: the lock can still be taken, the value read and
 * mended, and the mark stays until clear_poison.
 */
#include "ortle/base/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

TEST(Guarded, AScopeLeftNormallyDoesNotPoison) {
    // The arguments go to the vector's constructor in parentheses: three elements of value 1, not
    // the list {3, 1}.
    Guarded<std::vector<int>> list(3, 1);
    {
        auto guard = list.lock();
        EXPECT_FALSE(guard.poisoned());
        guard->push_back(2);
    }
    auto again = list.lock();
    EXPECT_FALSE(again.poisoned());
    EXPECT_EQ(*again, (std::vector<int>{1, 1, 1, 2}));
}

TEST(Guarded, AnExceptionLeavingTheScopePoisonsAndTheValueStaysReachable) {
    Guarded<std::string> text("before");
    EXPECT_THROW(
        {
            auto guard = text.lock();
            *guard = "half";
            throw std::runtime_error("failed midway");
        },
        std::runtime_error);
    EXPECT_TRUE(text.is_poisoned());
    {
        auto guard = text.lock();
        EXPECT_TRUE(guard.poisoned());
        EXPECT_EQ(*guard, "half");
        *guard = "mended";
    }
    EXPECT_TRUE(text.is_poisoned()) << "only clear_poison forgets";
    text.clear_poison();
    EXPECT_FALSE(text.lock().poisoned());
}

TEST(Guarded, AnExceptionCaughtInsideTheScopeDoesNotPoison) {
    Guarded<int> n(0);
    {
        auto guard = n.lock();
        // The exception is over before the guard's scope ends, so the guard's destructor meets no
        // unwinding.
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
            *guard = 1;
        }
    }
    EXPECT_FALSE(n.is_poisoned());
}

// A lock taken and let go normally by a destructor that runs while an unrelated exception unwinds
// the stack is not a failed holder.
TEST(Guarded, ALockUsedDuringUnwindingIsNotPoisonedByTheOuterException) {
    Guarded<int> n(0);
    struct Cleanup {
        Guarded<int>& n;
        ~Cleanup() {
            // This guard is both made and destroyed while "unrelated" is in flight. Merely asking
            // at release whether some exception is active would poison the lock; what counts is
            // whether one began after the lock was taken.
            auto guard = n.lock();
            ++*guard;
        }
    };
    EXPECT_THROW(
        {
            Cleanup cleanup{n};
            throw std::runtime_error("unrelated");
        },
        std::runtime_error);
    EXPECT_FALSE(n.is_poisoned());
    EXPECT_EQ(*n.lock(), 1);
}

TEST(Guarded, AMovedGuardPoisonsOnlyWhereItIsDestroyed) {
    Guarded<int> n(0);
    {
        auto outer = [&] {
            auto guard = n.lock();
            *guard = 4;
            // Whether the guard is moved or built in place, the lock must stay held by outer
            // alone.
            return guard;
        }();
        // Asked while outer holds the lock on this same thread, so is_poisoned must not wait for
        // the lock.
        EXPECT_FALSE(n.is_poisoned());
        EXPECT_EQ(*outer, 4);
    }
    EXPECT_FALSE(n.is_poisoned());
}

}  // namespace
}  // namespace ortle::base
