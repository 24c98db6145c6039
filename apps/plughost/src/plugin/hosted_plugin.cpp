/*
 * Copies the meter entries of a parameter list into a new array, which stays empty when the input
 * is no array.
 */
#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost {

json::Value output_entries(const json::Value& params) {
    json::Array out;
    if (const json::Array* entries = params.as_array()) {
        for (const json::Value& entry : *entries) {
            const json::Value* output = entry.get("output");
            // A missing or non-boolean output leaves the entry out.
            if (output != nullptr && output->as_bool() != nullptr && *output->as_bool()) out.push_back(entry);
        }
    }
    return out;
}

}  // namespace ortle::plughost
