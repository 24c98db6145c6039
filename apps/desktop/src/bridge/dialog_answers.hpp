#pragma once
// In the automation mode the native dialogs are not shown: each one takes the next answer from
// a file the test writes, one JSON value per line (a path, a list of paths, null, true or false),
// read afresh at every dialog so that the test may add lines while the program runs.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>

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

}  // namespace ortle::desktop::bridge
