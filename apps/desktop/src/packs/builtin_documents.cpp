/*
 * Holds two JSON texts as string literals and hands each out through one function without
 * parameters. Neither function parses, copies or checks its text, so a slip in the JSON still
 * compiles and shows only when a caller reads it. The two texts depend on each other through ids:
 * a set named under a pack in the first has its own entry in the second, and that entry's "packs"
 * names the pack back. Both go through the same 34 sets in the same order. The functions share no
 * state, so they can be called in either order and from several threads.
 */
#include "packs/builtin_documents.hpp"

namespace ortle::desktop {

// The view points into a string literal, which lives as long as the program, so a caller may keep
// it or parts of it without a copy. A set is tied to its pack in two places: its id in "sets"
// here, and "packs" in its entry of builtin_plugin_sources_text. Moving a set to another pack
// therefore means changing both texts. The six packs hold 7 + 9 + 5 + 6 + 5 + 2 = 34 sets, the
// number of entries in the other text; if the two counts differ after an edit, one side was
// missed.
std::string_view builtin_pack_definitions_text() {
    // The raw literal begins with the brace right after the opening parenthesis and runs to the
    // closing parenthesis that is followed by json and a quote, so quotes and parentheses in
    // between need no escapes and no blank line comes before the document. Everything in between
    // is data: a C++ comment written there would become part of the text and break it, as JSON has
    // no comments, which is why remarks sit under "_comment". The order of the array is the
    // display order, so moving a pack within it is a visible change and not a tidy-up.
    return R"json({
  "_comment": "The plug-in packs, in display order. Every set id is the id of one entry of the shipped plug-in sources and belongs to exactly one pack; the pack ids name the packs in the pack index, in pack.json and in packs-state.json.",
  "packs": [
    {
      "id": "guitar",
      "name": "Guitar & Bass Tone",
      "purpose": "Amps, pedals, drive and tape for guitar and bass.",
      "sets": [
        "byod",
        "chow-centaur",
        "chow-tape",
        "proteus",
        "nam",
        "wolf-shaper",
        "js-inflator"
      ]
    },
    {
      "id": "synths",
      "name": "Synths",
      "purpose": "Synthesizers: wavetable, analog, FM, acid bass and more.",
      "sets": [
        "surge-xt",
        "surge-xt-effects",
        "dexed",
        "ob-xf",
        "monique",
        "odin2",
        "jc303",
        "six-sines",
        "vaporizer2"
      ]
    },
    {
      "id": "keys-drums",
      "name": "Keys, Drums & Samplers",
      "purpose": "Electric piano, mallets and strings, a kick drum, and samplers.",
      "sets": [
        "openwurli",
        "ripplerx",
        "sfizz",
        "shortcircuit-xt",
        "chow-kick"
      ]
    },
    {
      "id": "space",
      "name": "Reverb, Delay & Space",
      "purpose": "Reverbs, delays and rhythmic repeats.",
      "sets": [
        "dragonfly-reverb",
        "cloudreverb",
        "reevr",
        "qdelay",
        "time12",
        "chow-matrix"
      ]
    },
    {
      "id": "mixing",
      "name": "Mixing & Mastering",
      "purpose": "Compressors, EQs, gates, filters and hundreds of small studio tools.",
      "sets": [
        "zam-plugins",
        "airwindows",
        "gate12",
        "filtr",
        "chow-multitool"
      ]
    },
    {
      "id": "modular",
      "name": "Modular & Experimental",
      "purpose": "A modular synth rack and a step sequencer.",
      "sets": [
        "cardinal",
        "stochas"
      ]
    }
  ]
})json";
}

// Like the pack definitions, this is a view of a literal that is never freed. Its entries come in
// two shapes. A set that is held back has only "id", "name", "packs" and the sentence in "hold";
// 32 of the 34 are like this. The other two, the first of the pack "space" and the first of
// "mixing", have no "hold" and give makers, licence, version, origin and copying instead. The key
// "plugins" has two meanings: at the top it is the array of entries, inside a full entry it is a
// list of plug-in names, so code that reads it must go by the nesting.
std::string_view builtin_plugin_sources_text() {
    // In both full entries "copyGlob" has three strings told apart only by position: a directory,
    // a file name pattern, and a name equal to the entry's id. The directories differ
    // (/usr/lib/lxvst and /usr/lib/vst), so neither can stand in for the other. The pattern
    // Za*-vst.so is that short because the names listed beside it begin with both ZaM and Zam, and
    // a match that minds case would lose some with a longer prefix. "version" and "tag" are equal
    // in each full entry, while the package revision, such as 3.2.8-1, is given only in "note".
    return R"json({
  "_comment": "Where each shipped plug-in set comes from, one entry per set of the pack definitions. The sets a Linux build can ship come from Debian's packages, with their makers and licences as those packages' copyright files give them; an entry with \"hold\" is not shipped yet, and the pack list shows it as not in this platform's packs.",
  "plugins": [
    {
      "id": "byod",
      "name": "BYOD",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "chow-centaur",
      "name": "ChowCentaur",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "chow-tape",
      "name": "CHOW Tape Model",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "proteus",
      "name": "Proteus",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "nam",
      "name": "Neural Amp Modeler",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "wolf-shaper",
      "name": "Wolf Shaper",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "js-inflator",
      "name": "JS Inflator",
      "packs": [
        "guitar"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "surge-xt",
      "name": "Surge XT",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "surge-xt-effects",
      "name": "Surge XT Effects",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "dexed",
      "name": "Dexed",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "ob-xf",
      "name": "OB-Xf",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "monique",
      "name": "Monique",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "odin2",
      "name": "Odin 2",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "jc303",
      "name": "JC-303",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "six-sines",
      "name": "Six Sines",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "vaporizer2",
      "name": "Vaporizer2",
      "packs": [
        "synths"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "openwurli",
      "name": "OpenWurli",
      "packs": [
        "keys-drums"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "ripplerx",
      "name": "RipplerX",
      "packs": [
        "keys-drums"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "sfizz",
      "name": "sfizz",
      "packs": [
        "keys-drums"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "shortcircuit-xt",
      "name": "Shortcircuit XT",
      "packs": [
        "keys-drums"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "chow-kick",
      "name": "ChowKick",
      "packs": [
        "keys-drums"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "dragonfly-reverb",
      "name": "Dragonfly Reverb",
      "kind": "effect",
      "authors": [
        "Michael Willis",
        "rghvdberg"
      ],
      "licence": "GPL-3.0-or-later",
      "version": "3.2.8",
      "repo": "https://github.com/michaelwillis/dragonfly-reverb",
      "tag": "3.2.8",
      "website": "https://michaelwillis.github.io/dragonfly-reverb/",
      "standsFor": "hall, room and plate reverbs, early reflections",
      "plugins": [
        "Dragonfly Early Reflections",
        "Dragonfly Hall Reverb",
        "Dragonfly Plate Reverb",
        "Dragonfly Room Reverb"
      ],
      "copyGlob": [
        "/usr/lib/lxvst",
        "Dragonfly*-vst.so",
        "dragonfly-reverb"
      ],
      "note": "The VST 2 plug-ins of Debian's dragonfly-reverb-vst package (3.2.8-1); makers and licence from its copyright file.",
      "builtFromSource": false,
      "packs": [
        "space"
      ]
    },
    {
      "id": "cloudreverb",
      "name": "CloudReverb",
      "packs": [
        "space"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "reevr",
      "name": "REEV-R",
      "packs": [
        "space"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "qdelay",
      "name": "QDelay",
      "packs": [
        "space"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "time12",
      "name": "TIME-12",
      "packs": [
        "space"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "chow-matrix",
      "name": "ChowMatrix",
      "packs": [
        "space"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "zam-plugins",
      "name": "ZAM Plugins",
      "kind": "effect",
      "authors": [
        "Damien Zammit"
      ],
      "licence": "GPL-2.0-or-later",
      "version": "4.1",
      "repo": "https://github.com/zamaudio/zam-plugins",
      "tag": "4.1",
      "website": "https://github.com/zamaudio/zam-plugins",
      "standsFor": "compressors, limiters, EQs, gates, tape saturation, tube warmth",
      "plugins": [
        "ZaMaximX2",
        "ZaMultiComp",
        "ZaMultiCompX2",
        "ZamAutoSat",
        "ZamComp",
        "ZamCompX2",
        "ZamDelay",
        "ZamDynamicEQ",
        "ZamEQ2",
        "ZamGEQ31",
        "ZamGate",
        "ZamGateX2",
        "ZamGrains",
        "ZamHeadX2",
        "ZamPhono",
        "ZamTube",
        "ZamVerb"
      ],
      "copyGlob": [
        "/usr/lib/vst",
        "Za*-vst.so",
        "zam-plugins"
      ],
      "note": "The VST 2 plug-ins of Debian's zam-plugins package (4.1+ds-1); makers and licence from its copyright file.",
      "builtFromSource": false,
      "packs": [
        "mixing"
      ]
    },
    {
      "id": "airwindows",
      "name": "Airwindows",
      "packs": [
        "mixing"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "gate12",
      "name": "GATE-12",
      "packs": [
        "mixing"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "filtr",
      "name": "FILT-R",
      "packs": [
        "mixing"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "chow-multitool",
      "name": "ChowMultiTool",
      "packs": [
        "mixing"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "cardinal",
      "name": "Cardinal",
      "packs": [
        "modular"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    },
    {
      "id": "stochas",
      "name": "Stochas",
      "packs": [
        "modular"
      ],
      "hold": "Not packaged for Debian 12, so a Linux build cannot ship it yet."
    }
  ]
})json";
}

}  // namespace ortle::desktop
