/*
 * Turns the plug-in host's loosely shaped meter answer into typed readings, dropping unusable
 * entries instead of failing.
 */
#include "answers/replies.hpp"

namespace ortle::desktop {

std::vector<MeterReading> read_meter_readings(const json::Value& answer) {
    std::vector<MeterReading> out;
    const json::Array* entries = answer.as_array();
    if (!entries) return out;
    for (const json::Value& entry : *entries) {
        const json::Value* id = entry.get("id");
        const json::Value* value = entry.get("value");
        double number = 0;
        // Tests the pointer, not the id's value, so an id of JSON null still passes.
        if (!id || !value || !value->number_as_f64(number)) continue;
        const json::Value* display = entry.get("display");
        const std::string* text = display ? display->as_string() : nullptr;
        out.push_back({*id, number, text ? *text : std::string()});
    }
    return out;
}

}  // namespace ortle::desktop
