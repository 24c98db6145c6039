#pragma once
// The process environment as the start-up and the folder rules read it. Tests give their own
// variables, so that nothing reads or changes the real environment of the test program.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ortle::desktop {

class Environment {
public:
    using Lookup = std::function<std::optional<std::string>(std::string_view)>;

    // The environment of this process.
    static Environment process();
    // A fixed set of variables; every other name is unset.
    static Environment of(std::map<std::string, std::string, std::less<>> variables);

    explicit Environment(Lookup lookup) : lookup_(std::move(lookup)) {}

    // The variable's value, or none when it is unset.
    std::optional<std::string> get(std::string_view name) const { return lookup_ ? lookup_(name) : std::nullopt; }
    // The value when it is set and not empty.
    std::optional<std::string> non_empty(std::string_view name) const;

private:
    Lookup lookup_;
};

}  // namespace ortle::desktop
