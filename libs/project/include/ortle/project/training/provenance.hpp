#pragma once
// The provenance of a training take: where the recording came from and what the user allowed,
// kept as "provenance.json" in the training example's folder (and with the same bytes beside
// the take's audio) and listed to the front end by training_examples. The file form is pretty
// JSON (two spaces, keys in the order below, no final line break), the reply form compact.
//
// Reading requires all ten keys (in any order; other keys are skipped; a key given twice is
// refused) or an array of exactly the ten values in order; `sharing` is "private" or "shared"
// exactly (or the object {"shared": null} that names it), `sample_rate` an integer
// 0–4294967295, `channels` an integer 0–65535.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::project {

// Whether a kept take may be shared; also training_keep_take's `sharing` argument.
enum class Sharing : std::uint8_t { Private, Shared };

inline auto describe_json(json::Tag<Sharing>) {
    return json::names<Sharing>("Sharing", {{Sharing::Private, "private"}, {Sharing::Shared, "shared"}});
}

struct Provenance {
    std::string take_id;
    std::string source;  // "recorded" for a take kept by training_keep_take
    std::string profile;
    Sharing sharing = Sharing::Private;
    std::string device;       // the input device, or "unknown input"
    std::string recorded_at;  // the take's creation time stamp as the project stores it
    bool consent_confirmed = false;
    std::string song;  // the open song's title
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;

    bool operator==(const Provenance&) const = default;
};

inline auto describe_json(json::Tag<Provenance>) {
    using P = Provenance;
    return json::record<P>("Provenance", json::field("take_id", &P::take_id), json::field("source", &P::source),
                           json::field("profile", &P::profile), json::field("sharing", &P::sharing),
                           json::field("device", &P::device), json::field("recorded_at", &P::recorded_at),
                           json::field("consent_confirmed", &P::consent_confirmed), json::field("song", &P::song),
                           json::field("sample_rate", &P::sample_rate), json::field("channels", &P::channels));
}

// The name of the file in a training example's folder.
inline constexpr std::string_view kProvenanceFile = "provenance.json";

// The file form: pretty JSON with the ten keys in order, no final line break.
std::string provenance_file_text(const Provenance& provenance);

// The record of a provenance file's bytes, or the JSON reader's sentence (with its position).
base::Result<Provenance> parse_provenance(std::string_view bytes);

// The record of "provenance.json" inside `folder`; none when the file is missing, unreadable,
// larger than 1 MiB or does not read.
std::optional<Provenance> read_take_provenance(const std::filesystem::path& folder);

}  // namespace ortle::project
