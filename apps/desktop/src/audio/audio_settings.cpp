/*
 * Turns audio-settings.json into an AudioConfig and back, and gives the driver words and latency
 * keys that go with it. Loading runs from load_audio_settings through the text form of
 * read_audio_settings to the JSON reader, and any failure on that way ends in the defaults. Saving
 * goes through audio_settings_text to a safe file write. A latency record is found by building the
 * running engine's key anew and comparing it with the stored ones.
 */
#include "audio/audio_settings.hpp"

#include <array>
#include <fstream>

#include "ortle/audio/engine/engine.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

base::Result<AudioConfig> read_audio_settings(std::string_view text) {
    // The file is one object; the records' array form is not a settings file.
    const auto first = text.find_first_not_of(" \t\n\r");
    // Leading white space is skipped, so an indented array is refused as well; empty or blank text
    // goes on to the JSON reader.
    if (first != std::string_view::npos && text[first] == '[')
        return base::fail("invalid type: sequence, expected struct AudioConfig");
    return json::read_text<AudioConfig>(text);
}

base::Result<AudioConfig> read_audio_settings(std::span<const std::uint8_t> bytes) {
    return read_audio_settings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

AudioConfig load_audio_settings(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Read in pieces up to the cap, whatever size the file claims or grows to meanwhile.
    std::string text;
    std::array<char, 65536> piece{};
    // The last, short read fails yet still delivers bytes, which gcount keeps: 70000 bytes arrive
    // as 65536 and then 4464.
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0) {
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        // Checked after each piece, so a file of exactly the cap is still accepted.
        if (text.size() > kAudioSettingsMaxBytes) return {};
    }
    if (in.bad()) return {};
    auto config = read_audio_settings(text);
    return config ? std::move(*config) : AudioConfig{};
}

std::string audio_settings_text(const AudioConfig& config) { return json::write_pretty(config); }

base::Result<void> save_audio_settings(const std::filesystem::path& path, const AudioConfig& config) {
    const std::string text = audio_settings_text(config);
    return base::write_file_safely(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::uint8_t driver_code(std::string_view word) {
    if (word == "asio") return audio::kDriverAsio;
    if (word == "jack") return audio::kDriverJack;
    // "wasapi" and unknown words both land here, so an unknown word comes back from driver_word as
    // "wasapi".
    return audio::kDriverDefault;
}

std::string_view driver_word(std::uint8_t code) {
    switch (code) {
        case audio::kDriverAsio: return "asio";
        case audio::kDriverJack: return "jack";
        default: return "wasapi";
    }
}

// For example "wasapi|Speakers|48000|256"; a change of any part makes earlier measurements stop
// matching.
std::string latency_key(const audio::Engine& engine) {
    return std::string(driver_word(engine.setup.driver)) + "|" + engine.output_device_name + "|" +
           std::to_string(engine.sample_rate) + "|" +
           std::to_string(engine.device_status->block_frames.load(std::memory_order_relaxed));
}

std::optional<LatencyRecord> find_latency_record(const AudioConfig& config, const audio::Engine* engine) {
    if (engine == nullptr) return std::nullopt;
    const std::string key = latency_key(*engine);
    for (const auto& record : config.latencies)
        if (record.key == key) return record;
    return std::nullopt;
}

}  // namespace ortle::desktop
