/*
 * Feeds dialog answers from a file, one line a call, and logs dialogs as JSON lines, each class
 * under its own mutex.
 */
#include "bridge/dialog_answers.hpp"

#include <fstream>
#include <string>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::desktop::bridge {

std::optional<json::Value> DialogAnswerQueue::next() {
    std::lock_guard lock(mutex_);
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    // With used_ at 2 this reads three lines and keeps the third. A missing line returns before
    // used_ grows, so a line added later is still found.
    for (std::size_t i = 0; i <= used_; ++i) {
        if (!std::getline(in, line)) return std::nullopt;
    }
    ++used_;
    auto value = json::parse_text(line);
    if (!value) return std::nullopt;
    return std::move(*value);
}

void DialogLog::append(std::string_view kind, std::string_view title, std::string_view text) {
    const std::string line = json::write_compact(json::Value(json::Object{
        {"kind", std::string(kind)}, {"title", std::string(title)}, {"text", std::string(text)}}));
    std::lock_guard lock(mutex_);
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << line << '\n';
    out.flush();
}

}  // namespace ortle::desktop::bridge
