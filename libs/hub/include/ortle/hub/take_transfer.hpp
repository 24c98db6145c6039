#pragma once
// The audio takes of a shared project, moved as raw bytes at "/projects/{project}/audio/{key}"
// with the session (refreshed and repeated once after "session_expired") and the 600 s time-out
// of raw requests. The project id and then the key must each be 1 to 200 characters ("No such
// item." before anything is sent). A take is held whole in memory, up to 96 MiB either way: a
// longer one is refused before it is sent, and one the Hub gives back longer is refused too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"

namespace ortle::hub {

inline constexpr std::size_t project_audio_limit = std::size_t{96} << 20;      // 96 MiB
inline constexpr std::size_t project_audio_put_answer_limit = std::size_t{16} << 20;

// "This take is larger than the 96 MB the Hub keeps for shared audio." (kind "invalid").
HubError take_too_large_error();

// A raw request with the session's token; any status comes back for the caller to judge.
HubResult<RawResponse> raw_authorized(HubClient& client, std::string_view method, std::string_view path,
                                      std::optional<std::string> body, std::size_t body_limit);

// The take's bytes; an error answer as its HubError.
HubResult<std::string> get_project_audio(HubClient& client, std::string_view project_id, std::string_view key);

// Whether the Hub holds the take: true for 2xx, false for 404, an error for any other status.
HubResult<bool> head_project_audio(HubClient& client, std::string_view project_id, std::string_view key);

// Stores the take (sent as application/octet-stream).
HubResult<void> put_project_audio(HubClient& client, std::string_view project_id, std::string_view key,
                                  std::string bytes);

}  // namespace ortle::hub
