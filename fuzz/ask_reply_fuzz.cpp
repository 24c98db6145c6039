// Any bytes as the model server's chat reply: read_ask_reply answers for every input, fails only
// when the bytes are no JSON text, and its answer is the text at choices[0].message.content.
#include <cstdint>
#include <string_view>

#include "ask/ask_server.hpp"
#include "fuzz_check.hpp"
#include "ortle/json/read/text_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto answer = desktop::read_ask_reply(body);
    const auto parsed = json::parse_text(body);
    fuzz::check(answer.has_value() == parsed.has_value());
    if (!answer) return 0;
    const json::Value* choices = parsed->get("choices");
    const json::Array* list = choices ? choices->as_array() : nullptr;
    const json::Value* message = list && !list->empty() ? (*list)[0].get("message") : nullptr;
    const json::Value* content = message ? message->get("content") : nullptr;
    const std::string* text = content ? content->as_string() : nullptr;
    fuzz::check(*answer == (text ? *text : std::string()));
    return 0;
}
