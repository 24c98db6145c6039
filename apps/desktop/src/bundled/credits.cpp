/*
 * Answers the credits of the shipped sets from two sources: the manifest, which says what each set
 * is, and two tables compiled in here, which say where the browser files it. bundled_credits_body
 * reads the manifest, turns each set into a credit through make_plugin_credit and sorts them, then
 * checks the listed files in a second pass. A credit carries the set's own placement and, through
 * make_credit_plugins, one for each of its plug-ins. Failed checks become problem lines and take
 * no credit out of the reply.
 */
#include "bundled/credits.hpp"

#include <system_error>

#include "answers/orders.hpp"
#include "plugins/plain_path.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/sha256.hpp"
#include "packs/pack_records.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// One set's placement under its id. The rows fill Placement by position (section, group, blurb,
// description), and all four are string views, so two texts swapped in a row still compile and
// only show up in the browser.
struct SetRow {
    std::string_view id;
    Placement placement;
};

// The shipped sets, scanned in order; the first row whose id matches wins.
constexpr SetRow kSetRows[] = {
    {"surge-xt",
     {"Instruments", "Synths", "Hybrid wavetable and analog synth",
      "A hybrid wavetable / analog-style synthesizer standing in for Wavetable, Analog / Retro Synth and Alchemy. "
      "Comes with its factory patches and wavetables, and a Tunvale skin for each theme."}},
    {"dexed",
     {"Instruments", "Synths", "Classic FM synth",
      "A six-operator FM synthesizer in the classic style, standing in for Operator / EFM1."}},
    {"ob-xf",
     {"Instruments", "Synths", "Analog polysynth",
      "A warm analog-style polyphonic synthesizer, standing in for Analog, Drift / ES2 and Retro Synth."}},
    {"monique",
     {"Instruments", "Synths", "Monosynth", "A monophonic bass and lead synthesizer, standing in for Analog / ES1."}},
    {"odin2",
     {"Instruments", "Synths", "Analog / hybrid synth",
      "A semi-modular analog and hybrid synthesizer, standing in for Analog / ES2."}},
    {"jc303",
     {"Instruments", "Synths", "Acid bass synth",
      "A bass line synthesizer in the acid style, standing in for Analog / ES1 (acid bass)."}},
    {"six-sines",
     {"Instruments", "Synths", "Modern FM synth",
      "A small modern FM synthesizer of six sine voices, standing in for Operator / EFM1."}},
    {"vaporizer2",
     {"Instruments", "Synths", "Big hybrid wavetable synth, sounds included",
      "A big hybrid synthesizer with wavetables, standing in for Meld, Wavetable / Alchemy. Its factory presets, "
      "noises and wavetables come with it (the sound pack)."}},
    {"ripplerx",
     {"Instruments", "Physical modelling", "Physical modelling: mallets and strings",
      "A physical modelling synthesizer of struck and plucked resonators, standing in for Collision, Tension / "
      "Sculpture."}},
    {"openwurli",
     {"Instruments", "Keys", "Electric piano",
      "A modelled electric piano of the classic reed kind, standing in for Electric / Vintage Electric Piano."}},
    {"shortcircuit-xt",
     {"Instruments", "Samplers", "Sampler",
      "A sampler for building instruments from recordings, standing in for Simpler, Sampler / Quick Sampler, "
      "Sampler."}},
    {"sfizz",
     {"Instruments", "Samplers", "SFZ instrument player",
      "Plays SFZ sample instruments, standing in for Sampler / Sampler. sfizz-multi is its multi-output build."}},
    {"cardinal",
     {"Instruments", "Modular", "Modular synth with over 1,000 modules",
      "A modular synthesizer (VCV Rack as a plugin) with more than a thousand modules, standing in for Max for Live "
      "/ Modular Synth."}},
    {"chow-kick",
     {"Instruments", "Drums", "Kick drum synth",
      "A synthesizer of kick drums, standing in for Drum Rack voices / Drum Machine Designer, Ultrabeat."}},
    {"stochas",
     {"Utilities", "MIDI tools", "Step sequencer and arpeggiator",
      "A step sequencer and arpeggiator with chance and polyrhythms, standing in for Arpeggiator, Random / Step "
      "Sequencer."}},
    {"surge-xt-effects",
     {"Effects", "Modulation", "Thirty synth effects, vocoder among them",
      "The effects of the Surge XT synthesizer as plugins of their own, a vocoder among them, standing in for "
      "Chorus-Ensemble, Phaser-Flanger, Vocoder / Ensemble, Ringshifter, EVOC 20."}},
    {"dragonfly-reverb",
     {"Effects", "Reverb", "Hall, room, plate and early-reflection reverbs",
      "Four algorithmic reverbs for halls, rooms, plates and early reflections, standing in for Reverb, Hybrid "
      "Reverb / ChromaVerb, SilverVerb."}},
    {"cloudreverb",
     {"Effects", "Reverb", "Big ambient reverb",
      "A large, soft reverb for ambient spaces, standing in for Hybrid Reverb / ChromaVerb."}},
    {"reevr",
     {"Effects", "Reverb", "Convolution reverb",
      "A reverb that plays impulse responses of real rooms, standing in for Hybrid Reverb / Space Designer."}},
    {"zam-plugins",
     {"Effects", "Dynamics", "Compressors, gates, EQs, delays and more",
      "The ZamAudio set of compressors, gates, equalisers, delays and small studio tools, standing in for "
      "Compressor, Multiband Dynamics, Gate, EQ Eight, Limiter / Multipressor, Noise Gate, Linear Phase EQ."}},
    {"wolf-shaper",
     {"Effects", "Distortion & Saturation", "Waveshaper",
      "A waveshaper whose curve is drawn by hand, standing in for Roar, Saturator / Distortion."}},
    {"chow-tape",
     {"Effects", "Distortion & Saturation", "Tape machine model",
      "A model of an analog tape machine with its saturation, wow and flutter, standing in for Saturator, Roar / "
      "Tape Delay."}},
    {"chow-centaur",
     {"Effects", "Amp & Pedal", "Overdrive pedal model",
      "A model of a classic transparent overdrive pedal, standing in for Overdrive, Pedal / Pedalboard."}},
    {"byod",
     {"Effects", "Amp & Pedal", "Pedalboard: build your own distortion",
      "A pedalboard on which distortions, amps and effects are wired together, standing in for Pedal, Amp / "
      "Pedalboard, Amp Designer."}},
    {"nam", {"Effects", "Amp & Pedal", "Captures of real amps",
             "Plays neural captures of real amps and pedals, standing in for Amp / Amp Designer."}},
    {"proteus",
     {"Effects", "Amp & Pedal", "Captured amps and pedals",
      "Plays captured models of amps and pedals, standing in for Amp / Amp Designer."}},
    {"qdelay",
     {"Effects", "Delay", "Modulated delay",
      "A delay with modulation and feedback filtering, standing in for Delay, Echo / Delay Designer."}},
    {"chow-matrix",
     {"Effects", "Delay", "Delay tree",
      "A delay whose repeats branch into a tree of lines, standing in for Delay, Filter Delay / Delay Designer."}},
    {"gate12",
     {"Effects", "Rhythmic", "Rhythmic gate",
      "A gate and volume shaper drawn as patterns in time with the song, standing in for Gated Delay, Auto "
      "Pan-Tremolo / Step FX, Tremolo."}},
    {"time12",
     {"Effects", "Rhythmic", "Beat repeater",
      "A repeater that stutters, reverses and stretches the beat, standing in for Beat Repeat / Beat Breaker."}},
    {"filtr",
     {"Effects", "EQ & Filter", "Envelope filter",
      "A filter moved by the sound's envelope or drawn patterns, standing in for Auto Filter / AutoFilter."}},
    {"js-inflator",
     {"Effects", "Dynamics", "Loudness inflator",
      "A loudness inflator that thickens a mix without hard limiting, standing in for Limiter, Color Limiter / "
      "Adaptive Limiter."}},
    {"airwindows",
     {"Utilities", "Collections", "About five hundred small, classic effects in one plugin",
      "About five hundred small, classic effects in one plugin, standing in for Glue Compressor, Saturator, EQ, "
      "Utility / Channel EQ, Compressor, Exciter."}},
    {"chow-multitool",
     {"Utilities", "Tools", "EQ, band split, wave shaper and signal generator",
      "A toolbox of an equaliser, a band splitter, a wave shaper and a signal generator, standing in for EQ Eight, "
      "Utility / Channel EQ, Gain."}},
};
// Adding or removing a row means changing this number as well, or the build stops; a row lost in
// an edit is caught here and does not silently fall back to the default placement.
static_assert(std::size(kSetRows) == 34);

// The placement of one plug-in inside a set. Set and name together are the key, so a plug-in of
// the same name in another set does not pick up this row.
struct PluginRow {
    std::string_view set;
    // Has to be spelled as the manifest's plug-in list spells it, capitals included: "ZamCompX2"
    // finds its row, "Zamcompx2" would get the placement of the whole set.
    std::string_view name;
    Placement placement;
};

// The plug-ins of the sets that hold several, scanned in order; set and name compared exactly.
constexpr PluginRow kPluginRows[] = {
    {"dragonfly-reverb", "Dragonfly Hall Reverb",
     {"Effects", "Reverb", "Hall reverb",
      "A concert hall reverb, one of the four Dragonfly reverbs (Reverb, Hybrid Reverb / ChromaVerb, SilverVerb)."}},
    {"dragonfly-reverb", "Dragonfly Room Reverb",
     {"Effects", "Reverb", "Room reverb",
      "A small room reverb, one of the four Dragonfly reverbs (Reverb, Hybrid Reverb / ChromaVerb, SilverVerb)."}},
    {"dragonfly-reverb", "Dragonfly Plate Reverb",
     {"Effects", "Reverb", "Plate reverb",
      "A plate reverb, one of the four Dragonfly reverbs (Reverb, Hybrid Reverb / ChromaVerb, SilverVerb)."}},
    {"dragonfly-reverb", "Dragonfly Early Reflections",
     {"Effects", "Reverb", "Early reflections",
      "Early reflections only, one of the four Dragonfly reverbs (Reverb, Hybrid Reverb / ChromaVerb, SilverVerb)."}},
    {"zam-plugins", "ZamComp",
     {"Effects", "Dynamics", "Compressor (mono)", "A mono compressor from the ZamAudio set (Compressor / Compressor)."}},
    {"zam-plugins", "ZamCompX2",
     {"Effects", "Dynamics", "Compressor (stereo)",
      "A stereo compressor from the ZamAudio set (Compressor / Compressor)."}},
    {"zam-plugins", "ZaMultiComp",
     {"Effects", "Dynamics", "Multiband compressor (mono)",
      "A mono multiband compressor from the ZamAudio set (Multiband Dynamics / Multipressor)."}},
    {"zam-plugins", "ZaMultiCompX2",
     {"Effects", "Dynamics", "Multiband compressor (stereo)",
      "A stereo multiband compressor from the ZamAudio set (Multiband Dynamics / Multipressor)."}},
    {"zam-plugins", "ZaMaximX2",
     {"Effects", "Dynamics", "Maximiser / limiter",
      "A stereo maximiser and limiter from the ZamAudio set (Limiter / Adaptive Limiter)."}},
    {"zam-plugins", "ZamGate",
     {"Effects", "Dynamics", "Noise gate (mono)", "A mono noise gate from the ZamAudio set (Gate / Noise Gate)."}},
    {"zam-plugins", "ZamGateX2",
     {"Effects", "Dynamics", "Noise gate (stereo)", "A stereo noise gate from the ZamAudio set (Gate / Noise Gate)."}},
    {"zam-plugins", "ZamEQ2",
     {"Effects", "EQ & Filter", "Parametric EQ",
      "A two-band parametric equaliser with shelves from the ZamAudio set (EQ Eight / Channel EQ)."}},
    {"zam-plugins", "ZamGEQ31",
     {"Effects", "EQ & Filter", "31-band graphic EQ",
      "A 31-band graphic equaliser from the ZamAudio set (EQ Eight / Channel EQ)."}},
    {"zam-plugins", "ZamDynamicEQ",
     {"Effects", "EQ & Filter", "Dynamic EQ",
      "An equaliser band that follows the level of the sound, from the ZamAudio set (EQ Eight, Multiband Dynamics / "
      "Multipressor)."}},
    {"zam-plugins", "ZamDelay",
     {"Effects", "Delay", "Delay", "A tempo-synced delay from the ZamAudio set (Delay / Delay Designer)."}},
    {"zam-plugins", "ZamEcho",
     {"Effects", "Delay", "Echo", "A simple echo from the ZamAudio set (Echo / Delay Designer)."}},
    {"zam-plugins", "ZamGrains",
     {"Effects", "Delay", "Granular effect", "A granular effect from the ZamAudio set."}},
    {"zam-plugins", "ZamVerb",
     {"Effects", "Reverb", "Reverb", "A room reverb from the ZamAudio set (Reverb / SilverVerb)."}},
    {"zam-plugins", "ZamTube",
     {"Effects", "Distortion & Saturation", "Tube stage",
      "A modelled valve stage with its tone stack from the ZamAudio set (Saturator / Distortion)."}},
    {"zam-plugins", "ZamAutoSat",
     {"Effects", "Distortion & Saturation", "Automatic saturation",
      "An automatic saturation stage from the ZamAudio set (Saturator / Distortion)."}},
    {"zam-plugins", "ZamHeadX2",
     {"Utilities", "Monitoring", "Stereo tool for headphones",
      "A stereo tool for listening on headphones, from the ZamAudio set."}},
    {"zam-plugins", "ZamNoise",
     {"Utilities", "Restoration", "Noise removal", "A noise remover that learns the noise, from the ZamAudio set."}},
    {"zam-plugins", "ZamPhono",
     {"Utilities", "Tools", "Phono equalisation",
      "The equalisation curves of records, to play and to cut, from the ZamAudio set."}},
};
// Kept in step with the table by hand, like the count of the sets table above.
static_assert(std::size(kPluginRows) == 23);

// What an id without a row gets. The set still appears in the browser, under "Effects" and
// "Other", but with no blurb or description, so a newly shipped set needs a row in the sets table
// to be filed properly.
constexpr Placement kDefaultPlacement{"Effects", "Other", "", ""};

// `folder` joined with a path as its plain names ("\" separates too); none for a path that is
// not plain. The empty path names the folder itself.
std::optional<fs::path> join_plain(const fs::path& folder, std::string_view relative) {
    // Has to come before the join: appending an absolute path to an fs::path replaces what was
    // there, so an untested path could leave the folder.
    if (!is_plain_relative_path(relative)) return std::nullopt;
    fs::path joined = folder;
    // Appended name by name, so that both separators lead to the same place on every platform:
    // "presets\bass/one.fxp" becomes the folder, then presets, bass and one.fxp.
    for (const std::string_view part : plain_components(relative)) joined /= std::string(part);
    return joined;
}

// The problem line of one listed file of a set, if any.
std::optional<std::string> check_listed_file(const fs::path& folder, std::string_view name, std::string_view path,
                                             std::string_view sha256) {
    // The checks run from cheap to costly, and the first that fails gives the one line: the form
    // of the path, then whether the file can be hashed, then whether the digest is the expected
    // one.
    const auto joined = join_plain(folder, path);
    if (!joined) return fmt::format("{}: {} is outside the folder", name, path);
    const auto digest = base::file_sha256_hex(*joined);
    if (!digest) {
        // No digest can mean several things, and this second look only chooses the wording. A
        // folder gets its own line because the manifest has to list the files in it; whatever else
        // could not be hashed is called missing. An error of the lookup itself counts as not a
        // folder.
        std::error_code ec;
        if (fs::is_directory(*joined, ec)) return fmt::format("{}: {} is a folder; list its files", name, path);
        return fmt::format("{}: {} is missing", name, path);
    }
    // An empty digest means that only presence is checked. Licence files are checked this way,
    // since the manifest gives a path for them but no digest; the file is still hashed above,
    // which proves that it can be read.
    if (!sha256.empty() && !digest_matches(*digest, sha256))
        return fmt::format("{}: {} doesn't match its checksum", name, path);
    return std::nullopt;
}

}  // namespace

// A plain scan, short enough to need no index. The views in the result point at string literals,
// so they stay valid for the whole run and can be kept without a copy. "dexed" gives "Instruments"
// and "Synths"; "Dexed" matches no row and gives "Effects" and "Other".
Placement set_placement(std::string_view id) {
    for (const SetRow& row : kSetRows)
        if (row.id == id) return row.placement;
    return kDefaultPlacement;
}

// Each name starts with the placement of its set and is then looked up in the plug-ins table. In
// "zam-plugins", "ZamVerb" has a row and goes to "Reverb", though its set is filed under
// "Dynamics". "sfizz-multi" of "sfizz" has none and stays with its set in "Samplers". An empty
// list of names gives an empty result.
std::vector<CreditPlugin> make_credit_plugins(std::string_view id, const std::vector<std::string>& names) {
    std::vector<CreditPlugin> plugins;
    plugins.reserve(names.size());
    // Looked up once, ahead of the loop, as it is the same for all names of the set.
    const Placement of_set = set_placement(id);
    for (const std::string& name : names) {
        Placement placement = of_set;
        for (const PluginRow& row : kPluginRows) {
            if (row.set == id && row.name == name) {
                // The row replaces the whole placement; its texts are not mixed with those of the
                // set. A row with an empty blurb would therefore show an empty one, not the set's.
                placement = row.placement;
                break;
            }
        }
        // Filled by position, so the order here has to follow the members of CreditPlugin. The
        // views are turned into strings explicitly because a string_view does not convert to
        // std::string by itself.
        plugins.push_back({name, std::string(placement.section), std::string(placement.group),
                           std::string(placement.blurb), std::string(placement.description)});
    }
    return plugins;
}

// Puts the separator before each author but the first, so one author stands alone and no authors
// give an empty line.
std::string credit_byline(const std::vector<std::string>& authors) {
    std::string line;
    for (std::size_t i = 0; i < authors.size(); ++i) {
        // The whole conditional is what gets appended. With three authors, index 1 gives 2 == 3,
        // false, so ", "; index 2 gives 3 == 3, so " and ". With two, index 1 already is the last
        // and gets " and ".
        if (i > 0) line += i + 1 == authors.size() ? " and " : ", ";
        line += authors[i];
    }
    return line;
}

// Joins the manifest's facts with the placement from the tables. It is used both for the full list
// of credits and for the credit on a single plug-in's panel, so a change here shows in both
// places.
BundledCredit make_plugin_credit(const BundledPlugin& set, const fs::path& folder) {
    const Placement placement = set_placement(set.id);
    BundledCredit credit;
    credit.id = set.id;
    credit.name = set.name;
    credit.kind = set.kind;
    credit.by = credit_byline(set.authors);
    credit.licence = set.licence;
    // The text is read from disk while the credit is made. A licence that cannot be read leaves it
    // empty without a word here; the problem line for it comes from the file checks in
    // bundled_credits_body.
    credit.licence_text = read_pack_text(folder, set.licence_file);
    credit.version = set.version;
    credit.website = set.website;
    credit.source = set.source;
    credit.donate = set.donate;
    credit.stands_for = set.stands_for;
    credit.section = placement.section;
    credit.group = placement.group;
    credit.blurb = placement.blurb;
    credit.description = placement.description;
    // The plug-ins are placed by the set's id and not by the placement found above, because a
    // plug-in may have a row of its own in another section or group.
    credit.plugins = make_credit_plugins(set.id, set.plugins);
    return credit;
}

// Makes the credits first and the problem lines afterwards, in two passes over the manifest. Each
// listed file is hashed in full, so the time a call takes grows with the size of the shipped sets.
BundledCreditsReply bundled_credits_body(const std::optional<fs::path>& manifest_folder) {
    BundledCreditsReply reply;
    if (!manifest_folder) return reply;
    // Not const, so that the error sentence can be moved out below.
    auto manifest = read_bundled_json(*manifest_folder);
    if (!manifest) {
        reply.problems.push_back(std::move(manifest).error());
        return reply;
    }
    reply.plugins.reserve(manifest->plugins.size());
    for (const BundledPlugin& set : manifest->plugins) reply.plugins.push_back(make_plugin_credit(set, *manifest_folder));
    // Sorts the reply's credits only; the manifest keeps its order. The lambdas name their return
    // type because a plain lambda would return the string by value and copy it for each
    // comparison.
    sort_credits(
        reply.plugins, [](const BundledCredit& c) -> const std::string& { return c.kind; },
        [](const BundledCredit& c) -> const std::string& { return c.name; });
    // Goes over the manifest and not over the sorted credits, so the problem lines follow the
    // manifest's order: for each set its files as listed, then its licence file.
    for (const BundledPlugin& set : manifest->plugins) {
        for (const BundledFile& file : set.files)
            if (auto problem = check_listed_file(*manifest_folder, set.name, file.path, file.sha256))
                reply.problems.push_back(std::move(*problem));
        // A set without a licence file has nothing more to check: its empty path would name the
        // manifest's folder itself.
        if (!set.licence_file.empty())
            if (auto problem = check_listed_file(*manifest_folder, set.name, set.licence_file, {}))
                reply.problems.push_back(std::move(*problem));
    }
    return reply;
}

}  // namespace ortle::desktop
