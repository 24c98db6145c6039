#pragma once
// What the ALSA host and its streams share: opening a PCM, the format table, texts.

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

#include "ortle/audio/device/audio_device.hpp"

namespace ortle::audio::device_detail {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA's format for a sample format; SND_PCM_FORMAT_UNKNOWN for one ALSA cannot carry.
snd_pcm_format_t alsa_format(SampleFormat format);

// Opens the PCM for playback or capture, or "cannot open ALSA device "name": reason".
base::Result<PcmHandle> open_pcm(const std::string& name, snd_pcm_stream_t direction, int mode);

// A stream on the PCM `name` with `config`, calling `callback` from thread "ortle-alsa-out" or
// "ortle-alsa-in". Fails with the ALSA text when the PCM refuses the configuration.
base::Result<std::unique_ptr<AudioStream>> open_alsa_stream(const std::string& name, snd_pcm_stream_t direction,
                                                            const StreamConfig& config,
                                                            std::unique_ptr<StreamCallback> callback);

}  // namespace ortle::audio::device_detail
