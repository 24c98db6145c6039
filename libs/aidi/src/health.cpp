/*
 * Asks the server for its health and accepts the answer only when it is whole, parses as a Health
 * record and names the contract this app speaks.
 */
#include "ortle/aidi/health.hpp"

#include <fmt/format.h>

#include "ortle/base/utf8.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::aidi {

base::Result<Health> read_health(std::string_view body) {
    auto health = json::read_text<Health>(base::decode_utf8_lossy(body));
    if (!health) return health;
    // The match is exact, so a newer contract is refused just like an older one.
    if (health->contract != aidi_contract_version)
        return base::fail(fmt::format("contract {} (this app speaks {})", health->contract, aidi_contract_version));
    return health;
}

base::Expected<Health, AidiError> aidi_health(const AidiClient& client) {
    auto answer = client.send("GET", "/v1/health", std::nullopt, kHealthBodyLimit);
    if (!answer) return base::unexpected(std::move(answer).error());
    // Checked before parsing, since a cut body would otherwise surface as a JSON error that hides
    // the real cause.
    if (answer->cut)
        return base::unexpected(AidiError{AidiErrorKind::Unexpected,
                                          fmt::format("the answer is longer than {} bytes", kHealthBodyLimit)});
    auto health = read_health(answer->body);
    if (!health) return base::unexpected(AidiError{AidiErrorKind::Unexpected, std::move(health).error()});
    return std::move(*health);
}

}  // namespace ortle::aidi
