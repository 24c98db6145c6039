// What a page posts to the window shell is outside bytes: reading any text must neither crash
// nor take a message whose secret is wrong, and a message that is taken has a name and an
// object or other JSON value as its arguments, and the keys of the texts it holds are a bounded
// sorted list. The event script made from any payload stays one
// call with three string literals.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/message.hpp"
#include "bridge/view_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop::bridge;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view token = "0123456789abcdef0123456789abcdef";

    auto message = read_page_message(text, token);
    if (message) {
        // A taken message carried the secret somewhere in its text.
        if (text.find(token) == std::string_view::npos) std::abort();
        if (message->kind != MessageKind::Command && message->kind != MessageKind::Shell) std::abort();
        // The held keys are a bounded list, sorted, each once.
        if (message->holds.size() > kMaxHeldKeys) std::abort();
        for (std::size_t i = 1; i < message->holds.size(); ++i)
            if (message->holds[i - 1] >= message->holds[i]) std::abort();
    } else if (message.error().empty()) {
        std::abort();
    }
    // The wrong secret takes nothing.
    if (read_page_message(text, "0123456789abcdef0123456789abcdee") && text.find("0123456789abcdef0123456789abcdee") == std::string_view::npos)
        std::abort();

    // Whatever the payload, the script is the one call: its literals leave no quote unescaped.
    const std::string script = event_script("e", text, std::nullopt);
    const std::string_view head = "window.__tunvaleDispatch && window.__tunvaleDispatch(\"e\",\"";
    if (script.compare(0, head.size(), head) != 0) std::abort();
    const std::string_view tail = "\",null);";
    if (script.size() < head.size() + tail.size() || script.compare(script.size() - tail.size(), tail.size(), tail) != 0)
        std::abort();
    const std::string_view literal(script.data() + head.size(), script.size() - head.size() - tail.size());
    bool escaped = false;
    for (const char c : literal) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') escaped = true;
        else if (c == '"' || c == '\n' || c == '\r') std::abort();
    }
    if (escaped) std::abort();
    return 0;
}
