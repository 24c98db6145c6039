/*
 * Turns MIDI numbers into the names shown for programs, percussion keys and pitches, and folds a
 * few drum keys onto others. Constant tables hold the names, and each lookup guards its index in
 * its own way: programs are masked, percussion keys outside the table give no name, and pitches
 * are reduced modulo 12. The views handed out point at string literals, so they stay valid for the
 * whole run. Nothing here changes state, so the calls need no order.
 */
#include "ortle/core/song/general_midi.hpp"
#include "ortle/core/song/drum_keys.hpp"

#include <fmt/format.h>

namespace ortle::core {

// Indexed by the program number counted from zero, so the order is part of the data. Entry 24 is
// the nylon guitar and entry 32 the acoustic bass, and track_summary relies on these families
// starting at multiples of eight.
const std::array<std::string_view, 128> gm_program_names = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// The first entry belongs to key 35 and the last to key 81.
const std::array<std::string_view, 47> gm_percussion_names = {
    "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare",
    "Hand Clap", "Electric Snare", "Low Floor Tom", "Closed Hi-Hat",
    "High Floor Tom", "Pedal Hi-Hat", "Low Tom", "Open Hi-Hat",
    "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1", "High Tom",
    "Ride Cymbal 1", "Chinese Cymbal", "Ride Bell", "Tambourine",
    "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap",
    "Ride Cymbal 2", "Hi Bongo", "Low Bongo", "Mute Hi Conga",
    "Open Hi Conga", "Low Conga", "High Timbale", "Low Timbale",
    "High Agogo", "Low Agogo", "Cabasa", "Maracas",
    "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro",
    "Claves", "Hi Wood Block", "Low Wood Block", "Mute Cuica",
    "Open Cuica", "Mute Triangle", "Open Triangle",
};

// Both note tables start at C and rise by semitones, so one index fits either spelling.
const std::array<std::string_view, 12> sharp_note_names = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const std::array<std::string_view, 12> flat_note_names = {
    "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

namespace {

// Floor division and remainder, so that negative pitches fall into the octave below.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Integer division rounds toward zero, which is one too high for an inexact quotient of unlike
    // signs: -1 / 12 gives 0 and becomes -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// For a positive b the result lies in 0 to b - 1: with -1 and 12 it is -1 + 12 = 11, where the
// plain remainder would be -1 and no valid index.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

}  // namespace

// The mask keeps the index within the 128 entries, so 130 wraps to 2.
std::string_view gm_program_name(std::uint8_t program) { return gm_program_names[program & 0x7f]; }

std::optional<std::string_view> gm_drum_name(std::int64_t key) {
    if (key < 35 || key > 81) return std::nullopt;
    return gm_percussion_names[static_cast<std::size_t>(key - 35)];
}

std::string_view pitch_class_name(std::int64_t pitch, bool use_flats) {
    const auto pc = static_cast<std::size_t>(floor_mod(pitch, 12));
    return use_flats ? flat_note_names[pc] : sharp_note_names[pc];
}

// Pitch 60 gives C4, since 60 / 12 - 1 is 4. Below zero the name and the octave stay in step:
// pitch -1 gives B-2.
std::string note_name(std::int16_t pitch, bool use_flats) {
    return fmt::format("{}{}", pitch_class_name(pitch, use_flats), floor_div(pitch, 12) - 1);
}

// Keys 22 and 26 have no name in the table and become the closed and open hi-hat. No result is
// itself a remapped key, so a second pass changes nothing.
std::uint8_t remap_drum_key(std::uint8_t key) {
    switch (key) {
        case 22: return 42;
        case 26: return 46;
        case 39: return 38;
        case 58: return 43;
        default: return key;
    }
}

}  // namespace ortle::core
