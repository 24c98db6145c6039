/*
 * Decodes JSON values into the song model's types and reports bad input through the returned
 * Result. The functions hand the value straight to json::read_value, except decode_fret, which
 * drives a reader itself because it accepts a single form.
 */
#include "ortle/core/song/json.hpp"

namespace ortle::core {

base::Result<TrackProps> decode_track_props(const json::Value& v) { return json::read_value<TrackProps>(v); }
base::Result<SongInfo> decode_song_info(const json::Value& v) { return json::read_value<SongInfo>(v); }
base::Result<Clip> decode_clip(const json::Value& v) { return json::read_value<Clip>(v); }
base::Result<std::vector<Clip>> decode_clips(const json::Value& v) { return json::read_value<std::vector<Clip>>(v); }
base::Result<InstrumentKind> decode_instrument_kind(const json::Value& v) {
    return json::read_value<InstrumentKind>(v);
}
base::Result<NoteValue> decode_note_value(const json::Value& v) { return json::read_value<NoteValue>(v); }
base::Result<NotePlaceJson> decode_note_place(const json::Value& v) { return json::read_value<NotePlaceJson>(v); }

base::Result<std::uint8_t> decode_fret(const json::Value& v) {
    // Given to both the type check and the field reader, so that their errors can speak of the
    // same thing.
    static constexpr std::string_view what = "struct variant NoteJson::Fret";
    // The fret object is an object only, never the positional form.
    if (!v.is_object()) return base::fail(json::invalid_type(json::found_value(v), what));
    // The reader is built on this object, which therefore has to outlive it; its message becomes
    // the error when read_as returns false.
    json::ReadFailure failure;
    json::ValueReader reader(v, failure);
    FretJson out;
    if (!json::description<FretJson>().read_as(reader, out, what)) return base::fail(failure.message);
    return out.fret;
}

base::Result<NoteJson> decode_note_json(const json::Value& v) { return json::read_value<NoteJson>(v); }

}  // namespace ortle::core
