/*
 * Turns a KveReadError into one line of user text, chosen by its kind and filled from the fields
 * that kind uses.
 */
#include "ortle/core/kve/kve_error.hpp"

#include "ortle/base/format.hpp"

namespace ortle::core {

std::string kve_read_error_message(const KveReadError& error) {
    using Kind = KveReadError::Kind;
    switch (error.kind) {
        case Kind::MissingSignature: return "not a Kelvane file (missing KVE signature)";
        case Kind::UnsupportedFormat:
            return base::fill("this file's format number is {}; Tunvale opens Kelvane format numbers {} to {}",
                              unsigned{error.format}, unsigned{kKveOldestFormat}, unsigned{kKveNewestFormat});
        case Kind::Truncated: return base::fill("file is truncated while reading {}", error.text);
        case Kind::Decompress:
            return base::fill("could not decompress {}: {}", error.text, inflate_error_text(error.inflate));
        case Kind::Inconsistent: return base::fill("file is inconsistent: {}", error.text);
        // This text is returned as it stands, so whoever builds the error must supply a whole
        // message.
        case Kind::OverLimit: return error.text;
    }
    // Each case returns, so only a kind outside the listed values gets here.
    return "file is inconsistent";
}

}  // namespace ortle::core
