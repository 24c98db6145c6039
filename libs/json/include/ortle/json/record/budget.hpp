#pragma once
// A budget of the memory the records of one read may take. A few bytes of text can ask for far
// more memory than they hold: "{}," in a list of records makes a whole record of the list's type
// (hundreds of bytes) and "[]," a tree node, so a text that a reader admits by its size alone can
// still ask for gigabytes. A reader of outside files opens a `ReadBudget` around its read; every
// element of a list or map and every node of a value tree is then charged to it before it is kept,
// and the read fails once the budget is spent. Without a budget on the thread nothing is charged.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ortle::json {

class ReadBudget {
public:
    explicit ReadBudget(std::uint64_t bytes);
    ~ReadBudget();
    ReadBudget(const ReadBudget&) = delete;
    ReadBudget& operator=(const ReadBudget&) = delete;

    // Whether the read asked for more than the budget.
    bool over() const { return over_; }

    // Charges `bytes` to this thread's innermost budget: false (and the budget marked over) when
    // they pass it, true when they fit or no budget is open.
    static bool take(std::size_t bytes);

    // The read's failure once a budget is spent.
    static std::string spent_message();

private:
    ReadBudget* outer_;
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    bool over_ = false;
};

}  // namespace ortle::json
