#pragma once
// MP3 files of rendered stereo audio through the LAME library: constant bit rate, LAME's best
// quality setting, an ID3 version 2 tag with the title and artist as UTF-16 text frames and the
// comment "Made with Tunvale".

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

// Title and artist keep at most this many bytes, cut at the last whole UTF-8 character.
inline constexpr std::size_t kMp3TagBytes = 250;

// The MP3 file of interleaved stereo samples (each clamped to −1..1). Refused with a sentence: a
// bit rate other than 128, 192, 256 or 320 kbps ("MP3 at {} kbps isn't offered: choose 128, 192,
// 256 or 320."), a rate other than 32, 44.1 or 48 kHz ("MP3 needs 32, 44.1 or 48 kHz."), an
// encoder that cannot start ("MP3: the encoder couldn't start.") and LAME's set-up and encoding
// errors ("MP3: " and the error's name). An empty title or artist is left out of the tag.
base::Result<std::vector<std::uint8_t>> encode_mp3(std::span<const float> samples, std::uint32_t sample_rate,
                                                   std::uint32_t kbps, std::string_view title,
                                                   std::string_view artist);

}  // namespace ortle::audio
