#pragma once
// The named lines that crash reports print about what the program was doing. Crash reporting
// implements it; until it exists nothing is recorded.

#include <string_view>

namespace ortle::document {

class CrashContext {
public:
    virtual ~CrashContext() = default;
    // Records or replaces the line `name`.
    virtual void set_crash_context(std::string_view name, std::string_view text) = 0;
};

class NoCrashContext final : public CrashContext {
public:
    void set_crash_context(std::string_view, std::string_view) override {}
};

}  // namespace ortle::document
