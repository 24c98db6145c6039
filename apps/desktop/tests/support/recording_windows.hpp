#pragma once
// Windows for tests: a set of labels that exist, and the calls made on them, in order
// ("present main", "destroy arrangement").

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows.hpp"

namespace ortle::desktop::testing {

class RecordingWindows final : public WindowControl {
public:
    explicit RecordingWindows(std::set<std::string, std::less<>> open = {"main"}) : open_(std::move(open)) {}

    bool exists(std::string_view label) override;
    bool present(std::string_view label) override;
    bool destroy(std::string_view label) override;

    std::vector<std::string> calls() const;
    std::set<std::string, std::less<>> open() const;

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> open_;
    std::vector<std::string> calls_;
};

}  // namespace ortle::desktop::testing
