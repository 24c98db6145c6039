/*
 * Builds lookups over the real process environment or over a fixed map, both behind the same
 * function type, so callers cannot tell them apart.
 */
#include "app/environment.hpp"

#include <cstdlib>
#include <memory>

namespace ortle::desktop {

Environment Environment::process() {
    return Environment([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminating null, which a string_view does not promise.
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str())) return std::string(value);
        return std::nullopt;
    });
}

Environment Environment::of(std::map<std::string, std::string, std::less<>> variables) {
    // Copies of the Environment copy the lookup, and through the shared pointer they all read one
    // constant map.
    auto shared = std::make_shared<const std::map<std::string, std::string, std::less<>>>(std::move(variables));
    return Environment([shared](std::string_view name) -> std::optional<std::string> {
        const auto it = shared->find(name);
        if (it == shared->end()) return std::nullopt;
        return it->second;
    });
}

std::optional<std::string> Environment::non_empty(std::string_view name) const {
    auto value = get(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace ortle::desktop
