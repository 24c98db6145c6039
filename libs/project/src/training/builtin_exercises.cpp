// The built-in exercise list: six exercises for a six-string guitar, used when no exercise file
// is named.

#include "ortle/project/training/exercises.hpp"

namespace ortle::project {

// The view points at a string literal, which lives as long as the program, so callers may keep it
// without copying. The text is a JSON array, the form load_exercises tries first. The compiler
// does not look inside the literal: a stray comma or a misspelt key shows up when the text is
// parsed, not when it is built. No exercise names an instrument, so exercise_to_song falls back to
// guitar6, and string numbers have to stay within its six strings, 0 to 5.
std::string_view builtin_exercises_json() {
    // Spaces count from the start of the exercise, 16 to a bar, so space 64 opens the fifth bar.
    // The given bar counts take precedence over the computed ones: the open strings end at space
    // 104, which would give 104 / 16 + 1 = 7 bars, but 8 are asked for. Muted notes need no fret,
    // while other notes must have one. Technique names have to appear in the table of
    // exercises.cpp or be a single character. Volume values above 127 would be capped there; 45
    // and 115 pass unchanged.
    return R"json([
  {
    "id": "open-strings",
    "title": "Open strings, soft then hard",
    "tempo": 70,
    "notes": [
      {"space": 0, "string": 0, "fret": 0},
      {"space": 8, "string": 1, "fret": 0},
      {"space": 16, "string": 2, "fret": 0},
      {"space": 24, "string": 3, "fret": 0},
      {"space": 32, "string": 4, "fret": 0},
      {"space": 40, "string": 5, "fret": 0},
      {"space": 64, "string": 0, "fret": 0},
      {"space": 72, "string": 1, "fret": 0},
      {"space": 80, "string": 2, "fret": 0},
      {"space": 88, "string": 3, "fret": 0},
      {"space": 96, "string": 4, "fret": 0},
      {"space": 104, "string": 5, "fret": 0}
    ],
    "volume": [
      {"space": 0, "value": 45},
      {"space": 64, "value": 115}
    ],
    "bars": 8
  },
  {
    "id": "frets-every-string",
    "title": "Frets 0 to 12 on every string",
    "tempo": 80,
    "notes": [
      {"space": 0, "string": 0, "fret": 0},
      {"space": 4, "string": 0, "fret": 3},
      {"space": 8, "string": 0, "fret": 5},
      {"space": 12, "string": 0, "fret": 7},
      {"space": 16, "string": 0, "fret": 10},
      {"space": 20, "string": 0, "fret": 12},
      {"space": 32, "string": 1, "fret": 0},
      {"space": 36, "string": 1, "fret": 3},
      {"space": 40, "string": 1, "fret": 5},
      {"space": 44, "string": 1, "fret": 7},
      {"space": 48, "string": 1, "fret": 10},
      {"space": 52, "string": 1, "fret": 12},
      {"space": 64, "string": 2, "fret": 0},
      {"space": 68, "string": 2, "fret": 3},
      {"space": 72, "string": 2, "fret": 5},
      {"space": 76, "string": 2, "fret": 7},
      {"space": 80, "string": 2, "fret": 10},
      {"space": 84, "string": 2, "fret": 12},
      {"space": 96, "string": 3, "fret": 0},
      {"space": 100, "string": 3, "fret": 3},
      {"space": 104, "string": 3, "fret": 5},
      {"space": 108, "string": 3, "fret": 7},
      {"space": 112, "string": 3, "fret": 10},
      {"space": 116, "string": 3, "fret": 12},
      {"space": 128, "string": 4, "fret": 0},
      {"space": 132, "string": 4, "fret": 3},
      {"space": 136, "string": 4, "fret": 5},
      {"space": 140, "string": 4, "fret": 7},
      {"space": 144, "string": 4, "fret": 10},
      {"space": 148, "string": 4, "fret": 12},
      {"space": 160, "string": 5, "fret": 0},
      {"space": 164, "string": 5, "fret": 3},
      {"space": 168, "string": 5, "fret": 5},
      {"space": 172, "string": 5, "fret": 7},
      {"space": 176, "string": 5, "fret": 10},
      {"space": 180, "string": 5, "fret": 12}
    ],
    "bars": 12
  },
  {
    "id": "legato",
    "title": "Hammer-ons and pull-offs",
    "tempo": 72,
    "notes": [
      {"space": 0, "string": 2, "fret": 5},
      {"space": 2, "string": 2, "fret": 7, "technique": "hammer"},
      {"space": 8, "string": 2, "fret": 7},
      {"space": 10, "string": 2, "fret": 5, "technique": "pull"},
      {"space": 16, "string": 4, "fret": 5},
      {"space": 18, "string": 4, "fret": 8, "technique": "hammer"},
      {"space": 24, "string": 4, "fret": 8},
      {"space": 26, "string": 4, "fret": 5, "technique": "pull"},
      {"space": 32, "string": 0, "fret": 3},
      {"space": 34, "string": 0, "fret": 5, "technique": "hammer"},
      {"space": 36, "string": 0, "fret": 3, "technique": "pull"}
    ],
    "bars": 4
  },
  {
    "id": "slides",
    "title": "Slides up and down",
    "tempo": 72,
    "notes": [
      {"space": 0, "string": 3, "fret": 5},
      {"space": 4, "string": 3, "fret": 7, "technique": "slide_in"},
      {"space": 8, "string": 3, "fret": 7},
      {"space": 12, "string": 3, "fret": 5, "technique": "slide_down"},
      {"space": 16, "string": 1, "fret": 3},
      {"space": 20, "string": 1, "fret": 8, "technique": "slide_in"},
      {"space": 24, "string": 1, "fret": 8},
      {"space": 28, "string": 1, "fret": 3, "technique": "slide_down"}
    ],
    "bars": 4
  },
  {
    "id": "bends-vibrato",
    "title": "Bends, releases and vibrato",
    "tempo": 66,
    "notes": [
      {"space": 0, "string": 3, "fret": 7},
      {"space": 4, "string": 3, "fret": 9, "technique": "bend"},
      {"space": 8, "string": 3, "fret": 7, "technique": "release"},
      {"space": 16, "string": 4, "fret": 8},
      {"space": 20, "string": 4, "fret": 10, "technique": "bend"},
      {"space": 24, "string": 4, "fret": 8, "technique": "release"},
      {"space": 32, "string": 4, "fret": 10, "technique": "vibrato"},
      {"space": 48, "string": 2, "fret": 7, "technique": "vibrato"}
    ],
    "bars": 4
  },
  {
    "id": "mutes-and-harmonics",
    "title": "Muted notes and harmonics",
    "tempo": 76,
    "notes": [
      {"space": 0, "string": 0, "muted": true},
      {"space": 2, "string": 0, "muted": true},
      {"space": 4, "string": 0, "fret": 5},
      {"space": 8, "string": 1, "muted": true},
      {"space": 10, "string": 1, "muted": true},
      {"space": 12, "string": 1, "fret": 5},
      {"space": 16, "string": 2, "fret": 12, "technique": "harmonic"},
      {"space": 24, "string": 3, "fret": 12, "technique": "harmonic"},
      {"space": 32, "string": 4, "fret": 7, "technique": "harmonic"},
      {"space": 40, "string": 5, "fret": 5, "technique": "harmonic"}
    ],
    "bars": 4
  }
])json";
}

}  // namespace ortle::project
