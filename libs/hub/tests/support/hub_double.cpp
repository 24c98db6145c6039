/*
 * Connects a real Hub client to the loopback server and the fake clock, and writes the texts tests
 * script answers with. The client's wall clock and its monotonic clock both come from the one fake
 * clock, so advancing it moves them together. Expiries from utc_in are therefore measured against
 * the same present the client sees.
 */
#include "hub_double.hpp"

#include <fmt/format.h>

#include "ortle/hub/address.hpp"
#include "ortle/hub/http_transport.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::hub::testing {

HubDouble::HubDouble(const std::string& api_path) {
    HubClocks clocks;
    // The client keeps a pointer and a lambda into this object, so it must not be used after the
    // double is gone.
    clocks.monotonic = &clock;
    clocks.unix_seconds = [this] { return unix_now(); };
    client = new_hub_client_with(server.url(api_path), new_http_transport(), store, clocks);
}

std::string HubDouble::origin() const { return hub_origin(client->base_address()); }

// Integer division drops part seconds: 1.5 s counts as 1.
std::int64_t HubDouble::unix_now() const { return unix_start + clock.now_ns() / 1'000'000'000; }

std::string HubDouble::utc_in(std::int64_t seconds) const { return utc_text(unix_now() + seconds); }

std::string utc_text(std::int64_t unix_seconds) {
    // Civil date from days since the epoch (years counted from March).
    const std::int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
    const std::int64_t secs = unix_seconds - days * 86400;
    // Shifts day 0 to 1 March of year 0, so a leap day ends its year. For 1900000000, days is
    // 21990, z 741458, era 5, doe 10973, yoe 30 and doy 16: 17 March 2030.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the year that began in March, so they belong to the next calendar
    // year.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
}

std::string session_answer(const std::string& access, const std::string& refresh, const std::string& expires_at,
                           const json::Value& account) {
    json::Object answer{{"account", account}, {"accessToken", access}, {"refreshToken", refresh}};
    if (!expires_at.empty()) answer.insert("accessExpiresAt", expires_at);
    return json::write_compact(json::Value(std::move(answer)));
}

}  // namespace ortle::hub::testing
