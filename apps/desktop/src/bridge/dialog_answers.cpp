#include "bridge/dialog_answers.hpp"

#include <fstream>
#include <string>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::bridge {

std::optional<json::Value> DialogAnswerQueue::next() {
    std::lock_guard lock(mutex_);
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    for (std::size_t i = 0; i <= used_; ++i) {
        if (!std::getline(in, line)) return std::nullopt;
    }
    ++used_;
    auto value = json::parse_text(line);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace ortle::desktop::bridge
