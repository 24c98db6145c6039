// Base64 through OpenSSL's EVP_EncodeBlock, which writes unbroken, padded standard Base64 (the
// streaming EVP_Encode* calls would break lines every 64 characters).

#include "ortle/base/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace ortle::base {

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    out.resize(start + base64_length(bytes.size()) + 1);  // EVP_EncodeBlock ends with a NUL
    auto* to = reinterpret_cast<unsigned char*>(out.data() + start);
    // EVP_EncodeBlock takes an int length: whole groups of three bytes go in pieces below that.
    constexpr std::size_t piece = std::size_t{3} << 26;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = std::min(piece, bytes.size() - done);
        const int written = EVP_EncodeBlock(to, bytes.data() + done, static_cast<int>(n));
        to += written;
        done += n;
    }
    out.resize(start + base64_length(bytes.size()));
}

std::string base64_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    append_base64(out, bytes);
    return out;
}

}  // namespace ortle::base
