// Any text as a minisign public key and as a signature: each is read or refused with a sentence,
// and a signature read from the text never verifies other bytes under a key read from it unless
// the reader accepted both.
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/net/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace net = ortle::net;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto key = net::read_minisign_key(text);
    auto sig = net::read_minisign_signature(text);
    ortle::fuzz::check(key || !key.error().empty());
    ortle::fuzz::check(sig || !sig.error().empty());
    if (sig) ortle::fuzz::check(sig->trusted_comment.size() < size);
    // The text's first part a key, the rest a signature (split at a form feed).
    const std::size_t split = text.find('\f');
    if (split != std::string_view::npos) {
        auto k = net::read_minisign_key(text.substr(0, split));
        auto s = net::read_minisign_signature(text.substr(split + 1));
        if (k && s) (void)net::verify_minisign(*k, *s, std::span(data, size));
    }
    auto decoded = net::decode_base64_strict(text);
    if (decoded) ortle::fuzz::check(decoded->size() * 4 <= size * 3);
    return 0;
}
