#pragma once
// In the automation mode the native dialogs are not shown: each one takes the next answer from
// a file the test writes, one JSON value per line (a path, a list of paths, null, true or false),
// read afresh at every dialog so that the test may add lines while the program runs. Each
// dialog answered can also be logged, so that a test reads what the program told the user.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "ortle/json/value/value.hpp"

namespace ortle::desktop::bridge {

class DialogAnswerQueue {
public:
    explicit DialogAnswerQueue(std::filesystem::path file) : file_(std::move(file)) {}

    // The next answer; none when the file has no further line or the line is not JSON (the
    // dialog then counts as cancelled). Every call uses up one line.
    std::optional<json::Value> next();

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    std::size_t used_ = 0;
};

// The log of the dialogs answered: one compact JSON object a line with "kind", "text" and "title",
// appended (and flushed) as each dialog is answered. Kinds: "open", "save", "message"; the text
// is a message's own text, or the path a file dialog suggested ("" for none). A log that cannot
// be written loses the line; the dialog is answered all the same.
class DialogLog {
public:
    explicit DialogLog(std::filesystem::path file) : file_(std::move(file)) {}

    void append(std::string_view kind, std::string_view title, std::string_view text);

private:
    std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace ortle::desktop::bridge
