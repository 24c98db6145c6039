#pragma once
// Who the program is: its name, version and application identifier, and the identifier it had
// before, whose data folders the first launch copies.

#include <string_view>

namespace ortle::desktop {

inline constexpr std::string_view kProductName = "Tunvale";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionPatch = 0;
// Names the per-user data folders, the single-instance bus name and the window class.
inline constexpr std::string_view kAppIdentifier = "com.nadrel.tunvale";
// The identifier the program ran under before it was named Tunvale.
inline constexpr std::string_view kEarlierAppIdentifier = "com.nadrel.ortle";

}  // namespace ortle::desktop
