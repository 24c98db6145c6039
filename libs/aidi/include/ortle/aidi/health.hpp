#pragma once
// The server's health answer (GET "/v1/health"): its contract version, GPU, model bundles and
// profiles. Read strictly: a repeated key is an error, the array forms are read too, and only
// contract 1 is spoken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/aidi/client.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::aidi {

inline constexpr std::uint32_t aidi_contract_version = 1;
// The most of a health answer that is read.
inline constexpr std::size_t kHealthBodyLimit = 10485760;

struct BundleInfo {
    std::string name;
    std::string version;
    std::string kind;  // "render" for a render model
    friend bool operator==(const BundleInfo&, const BundleInfo&) = default;
};

inline auto describe_json(json::Tag<BundleInfo>) {
    return json::record<BundleInfo>("BundleInfo", json::field("name", &BundleInfo::name),
                                    json::field("version", &BundleInfo::version),
                                    json::field("kind", &BundleInfo::kind));
}

struct Health {
    std::uint32_t contract = 0;
    std::optional<json::Value> gpu;  // any value; only a string is passed on
    std::vector<BundleInfo> bundles;
    std::vector<std::string> profiles;
    friend bool operator==(const Health&, const Health&) = default;
};

inline auto describe_json(json::Tag<Health>) {
    return json::record<Health>("Health", json::field("contract", &Health::contract),
                                json::field("gpu", &Health::gpu).defaulted(), json::field("bundles", &Health::bundles).defaulted(),
                                json::field("profiles", &Health::profiles).defaulted());
}

// A health answer's body (decoded as lossy UTF-8 first); the reader's sentence, or "contract {}
// (this app speaks 1)" for another contract.
base::Result<Health> read_health(std::string_view body);

// GET base + "/v1/health": the server's Health, or the error (an unusable answer below 400 is
// Unexpected).
base::Expected<Health, AidiError> aidi_health(const AidiClient& client);

}  // namespace ortle::aidi
