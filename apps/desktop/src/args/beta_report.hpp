#pragma once
// The keys of the beta report form that save_beta_report and send_feedback receive as their
// `report`, in form order. The form's reader takes them in any order and skips every other key.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ortle::desktop {

inline constexpr std::array<std::string_view, 11> kBetaReportKeys = {
    "doing",          "problem",           "wish",      "contact",      "rating",            "includeDiagnostics",
    "includeOpenSong", "songFiles", "songsConsent", "recordingsProfile", "recordingsConsent"};

// The field a key of the form names (0 "doing" … 10 "recordingsConsent", compared exactly), or
// none for a key to be skipped.
constexpr std::optional<std::size_t> beta_report_field(std::string_view key) {
    for (std::size_t i = 0; i < kBetaReportKeys.size(); ++i)
        if (kBetaReportKeys[i] == key) return i;
    return std::nullopt;
}

}  // namespace ortle::desktop
