/*
 * Sums up a change in one short phrase: the first op's text plus a count of the rest, with a
 * general phrase for a value that is null or can't be read.
 */
#include "ortle/collab/describe.hpp"

#include "ortle/collab/messages.hpp"
#include "ortle/core/editjson/describe.hpp"

#include <vector>

namespace ortle::collab {

std::string describe_change(const json::Value& value) {
    if (value.is_null()) return "A large change";
    const auto change = read_change_json(value);
    if (!change) return "A large change";
    std::vector<std::string> texts;
    for (const Op& op : change->ops) {
        std::string text = core::editjson::describe_op(op);
        // Only neighbouring repeats are merged, so texts X, X, Y, X give "X and 2 more".
        if (texts.empty() || texts.back() != text) texts.push_back(std::move(text));
    }
    if (texts.empty()) return "A change";
    if (texts.size() == 1) return texts.front();
    return texts.front() + " and " + std::to_string(texts.size() - 1) + " more";
}

}  // namespace ortle::collab
