#pragma once
// The promise the fuzz targets of JSON records make of any text: it reads as the record or gives
// a sentence, and a record read writes a compact text that its compact, pretty and value forms
// each read back to and write again unchanged.

#include <cstdlib>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::fuzz {

// Reads text as T and checks the promise above (std::abort when it is broken); returns what
// reading gave.
template <class T>
base::Result<T> read_round_trip(std::string_view text) {
    auto r = json::read_text<T>(text);
    if (!r) {
        if (r.error().empty()) std::abort();
        return r;
    }
    const std::string compact = json::write_compact(*r);
    auto again = json::read_text<T>(compact);
    if (!again || json::write_compact(*again) != compact) std::abort();
    auto pretty = json::read_text<T>(json::write_pretty(*r));
    if (!pretty || json::write_compact(*pretty) != compact) std::abort();
    auto value = json::read_value<T>(json::to_value(*r));
    if (!value || json::write_compact(*value) != compact) std::abort();
    return r;
}

// The same promise for a value already parsed (as a shared session's state is read): it reads as
// the record or gives a sentence, and a record read writes a compact text that reads back to
// itself from every form.
template <class T>
base::Result<T> read_value_round_trip(const base::Result<json::Value>& value) {
    if (!value) return base::fail(value.error());
    auto r = json::read_value<T>(*value);
    if (!r) {
        if (r.error().empty()) std::abort();
        return r;
    }
    (void)read_round_trip<T>(json::write_compact(*r));
    return r;
}

}  // namespace ortle::fuzz
