// Any bytes as a plug-in host's reply: what the slot table reads of a `load` reply (the latency
// only from a non-negative integer, cut to its low 32 bits; an audio input only from an object)
// and of a `getState` reply (its state written back as compact JSON text, which reads again as
// the same value). Never a crash, whatever the host relays from its plug-in.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/slots/slot_start.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    auto value = json::parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value || !value->as_object()) return 0;
    const json::Object& reply = *value->as_object();
    const desktop::LoadReply read = desktop::read_load_reply(reply);
    const json::Value* latency = reply.find("latency");
    const std::uint64_t* frames = latency != nullptr ? latency->as_u64() : nullptr;
    if (read.latency != (frames != nullptr ? static_cast<std::uint32_t>(*frames) : 0u)) std::abort();
    const json::Value* input = reply.find("instrumentInput");
    if (read.audio_input != (input != nullptr && input->is_object())) std::abort();
    const json::Value* state = reply.find("state");
    const std::string text = json::write_compact(state != nullptr ? *state : json::Value());
    auto again = json::parse_text(text);
    if (!again || json::write_compact(*again) != text) std::abort();
    return 0;
}
