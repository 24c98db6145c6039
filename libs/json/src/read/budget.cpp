/*
 * Charges memory requests to the innermost budget alive on the calling thread; each budget
 * remembers the one outside it.
 */
#include "ortle/json/record/budget.hpp"

namespace ortle::json {

namespace {
thread_local ReadBudget* innermost = nullptr;
}

ReadBudget::ReadBudget(std::uint64_t bytes) : outer_(innermost), limit_(bytes) { innermost = this; }

// Budgets must end in reverse order of their start, or innermost would name the wrong one.
ReadBudget::~ReadBudget() { innermost = outer_; }

bool ReadBudget::take(std::size_t bytes) {
    ReadBudget* b = innermost;
    if (b == nullptr) return true;
    // Comparing with what is left avoids the sum used_ + bytes, which could wrap; once over_ is
    // set, smaller requests fail too.
    if (b->over_ || bytes > b->limit_ - b->used_) {
        b->over_ = true;
        return false;
    }
    b->used_ += bytes;
    return true;
}

std::string ReadBudget::spent_message() { return "the text asks for more memory than it may take"; }

}  // namespace ortle::json
