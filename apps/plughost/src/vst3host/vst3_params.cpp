// Parameter records of a VST3 controller and their entries.
#include "vst3host/vst3_params.hpp"

#include <cmath>
#include <cstring>

#include "ortle/base/utf8.hpp"
#include "vst3host/vst3_abi.hpp"

namespace ortle::plughost {

namespace {

// JSON has no NaN or infinity, so such a number from a plug-in goes out as null instead of
// breaking the reply.
json::Value finite_or_null(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(); }

}  // namespace

// Decodes UTF-16 by hand. A high surrogate followed by a low one becomes a single code point, and
// each other unit goes to append_utf8 alone. The field need not end in a zero, so the scan stops
// at 128 units.
std::string string128_text(const std::int16_t* field) {
    std::string text;
    std::size_t end = 0;
    while (end < 128 && field[end] != 0) ++end;
    for (std::size_t i = 0; i < end; ++i) {
        // The field's units are signed, so 0xD83D arrives as a negative number. The cast brings it
        // back to the unsigned value that the range tests need.
        const char16_t unit = static_cast<char16_t>(field[i]);
        // The test against end keeps a high surrogate in the last place from pairing with a unit
        // past the text, or past the 128-unit field.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < end) {
            const char16_t next = static_cast<char16_t>(field[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                base::append_utf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(next) - 0xDC00));
                // The low half is already used; without this step it would be written a second
                // time as a lone surrogate.
                ++i;
                continue;
            }
        }
        // A lone surrogate of either half is written as U+FFFD by append_utf8.
        base::append_utf8(text, unit);
    }
    return text;
}

std::vector<Vst3ParamRecord> collect_vst3_params(void* controller) {
    std::vector<Vst3ParamRecord> records;
    if (controller == nullptr) return records;
    auto* table = vst3::vtable<v3_edit_controller_cpp>(controller);
    const std::int32_t count = table->ctrl.get_parameter_count(controller);
    for (std::int32_t i = 0; i < count; ++i) {
        v3_param_info info;
        // Zeroed first, so a field the controller leaves unwritten reads as 0 or as empty text.
        std::memset(&info, 0, sizeof info);
        // A skipped parameter shifts the ones after it, so a record's position is not the
        // controller's index. Later calls go by record.id.
        if (table->ctrl.get_parameter_info(controller, i, &info) != vst3::kResultOk) continue;
        Vst3ParamRecord record;
        record.title = string128_text(info.title);
        record.units = string128_text(info.units);
        record.default_value = info.default_normalised_value;
        record.id = info.param_id;
        record.steps = info.step_count;
        record.unit_id = info.unit_id;
        const auto flags = static_cast<std::uint32_t>(info.flags);
        record.program_change = (flags & V3_PARAM_PROGRAM_CHANGE) != 0;
        record.read_only = (flags & V3_PARAM_READ_ONLY) != 0;
        record.hidden = (flags & V3_PARAM_IS_HIDDEN) != 0;
        records.push_back(std::move(record));
    }
    return records;
}

// Needs a non-null controller, which both list functions check before calling. Title, units and
// default come from the record made at load, while value and display are asked for now.
json::Value vst3_param_entry(const Vst3ParamRecord& record, void* controller) {
    auto* table = vst3::vtable<v3_edit_controller_cpp>(controller);
    const double value = table->ctrl.get_parameter_normalised(controller, record.id);
    v3_str_128 display;
    std::memset(display, 0, sizeof display);
    std::string display_text;
    // The text is asked for the value just read, so the two fields of an entry agree. When the
    // controller refuses, display stays empty and the entry is still given.
    if (table->ctrl.get_parameter_string_for_value(controller, record.id, value, display) == vst3::kResultOk) {
        display_text = string128_text(display);
    }
    return json::Value(json::Object{{"default", finite_or_null(record.default_value)},
                                    {"display", std::move(display_text)},
                                    {"id", record.id},
                                    {"output", record.read_only},
                                    {"steps", record.steps},
                                    {"title", record.title},
                                    {"units", record.units},
                                    {"value", finite_or_null(value)}});
}

json::Value vst3_param_entries(const std::vector<Vst3ParamRecord>& records, void* controller) {
    json::Array entries;
    if (controller == nullptr) return json::Value(std::move(entries));
    for (const Vst3ParamRecord& record : records) {
        if (!record.hidden) entries.push_back(vst3_param_entry(record, controller));
    }
    return json::Value(std::move(entries));
}

json::Value vst3_meter_entries(const std::vector<Vst3ParamRecord>& records, void* controller) {
    json::Array entries;
    if (controller == nullptr) return json::Value(std::move(entries));
    for (const Vst3ParamRecord& record : records) {
        // Hidden is not tested here: a hidden read-only parameter is in this list but not in the
        // params list, and a visible read-only one is in both.
        if (record.read_only) entries.push_back(vst3_param_entry(record, controller));
    }
    return json::Value(std::move(entries));
}

namespace {

// Digits only, into at most `limit`; none for an empty text, another character or an overflow.
std::optional<std::uint64_t> digits_value(std::string_view digits, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is at most the limit before it is multiplied. With
        // limits of 32 bits or fewer the 64-bit product cannot overflow.
        if (value > limit) return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> signed_part(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The magnitude of INT32_MIN is one more than INT32_MAX.
    const auto magnitude = digits_value(text, negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1);
    if (!magnitude) return std::nullopt;
    // Negated in 64 bits, because 2147483648 has no positive form in 32 bits; "-2147483648" passes
    // and "2147483648" does not.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                              : static_cast<std::int64_t>(*magnitude));
}

// Folds A to Z only. Other bytes, including those of UTF-8 letters such as É, must match exactly.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> parse_vst3_param_id(std::string_view text) {
    // A lone "+" leaves an empty text, which digits_value refuses; "+007" gives 7 and "-1" gives
    // none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto value = digits_value(text, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// "-1:0" gives {-1, 0}. In "3:1:2" the index part is "1:2", whose colon is not a digit, so the
// result is none.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_vst3_preset_id(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto list = signed_part(text.substr(0, colon));
    const auto index = signed_part(text.substr(colon + 1));
    if (!list || !index) return std::nullopt;
    return std::pair{*list, *index};
}

// The pointer returned points into records, so it holds only while that vector is neither changed
// nor destroyed.
const Vst3ParamRecord* find_vst3_param(const std::vector<Vst3ParamRecord>& records, std::string_view text) {
    if (const auto id = parse_vst3_param_id(text)) {
        for (const Vst3ParamRecord& record : records) {
            if (record.id == *id) return &record;
        }
    }
    // Also reached by a number that no record has as its id, so a parameter titled "12" can be
    // named by its title as long as no id is 12.
    for (const Vst3ParamRecord& record : records) {
        if (same_ascii_letters(record.title, text)) return &record;
    }
    return nullptr;
}

}  // namespace ortle::plughost
