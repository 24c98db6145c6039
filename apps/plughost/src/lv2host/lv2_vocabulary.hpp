/*
 * Builds compile-time string constants for the predicates, classes and datatypes met in LV2 Turtle
 * data, each joining a namespace text and a local name. One helper macro makes them, and a
 * short-lived macro holds the namespace where a longer group shares it; both are undefined again
 * so that they don't leak into including files. LV2 core names stand bare, while those of other
 * vocabularies carry a prefix, which keeps equal local names apart.
 */
#pragma once
// The full IRIs of the LV2 vocabulary the bundle and preset readers compare with (exactly,
// case-sensitively).

#include <string_view>

namespace ortle::plughost::lv2 {

// The two texts are joined as adjacent string literals, so both arguments must be literals or
// macros that expand to one; a std::string_view constant would not compile here. Being inline,
// each constant is one object across the whole program.
#define TUNVALE_LV2_IRI(name, namespace_iri, local) inline constexpr std::string_view name = namespace_iri local

#define LV2_CORE "http://lv2plug.in/ns/lv2core#"
TUNVALE_LV2_IRI(Plugin, LV2_CORE, "Plugin");
TUNVALE_LV2_IRI(InstrumentPlugin, LV2_CORE, "InstrumentPlugin");
TUNVALE_LV2_IRI(binary, LV2_CORE, "binary");
TUNVALE_LV2_IRI(requiredFeature, LV2_CORE, "requiredFeature");
TUNVALE_LV2_IRI(port, LV2_CORE, "port");
TUNVALE_LV2_IRI(index, LV2_CORE, "index");
TUNVALE_LV2_IRI(AudioPort, LV2_CORE, "AudioPort");
TUNVALE_LV2_IRI(ControlPort, LV2_CORE, "ControlPort");
TUNVALE_LV2_IRI(CVPort, LV2_CORE, "CVPort");
TUNVALE_LV2_IRI(InputPort, LV2_CORE, "InputPort");
TUNVALE_LV2_IRI(designation, LV2_CORE, "designation");
TUNVALE_LV2_IRI(symbol, LV2_CORE, "symbol");
TUNVALE_LV2_IRI(name, LV2_CORE, "name");
TUNVALE_LV2_IRI(portProperty, LV2_CORE, "portProperty");
TUNVALE_LV2_IRI(isSideChain, LV2_CORE, "isSideChain");
TUNVALE_LV2_IRI(reportsLatency, LV2_CORE, "reportsLatency");
// The standard has two ways to mark the latency output: this value as the port's designation, or
// reportsLatency as a port property.
TUNVALE_LV2_IRI(latency, LV2_CORE, "latency");
TUNVALE_LV2_IRI(enabled, LV2_CORE, "enabled");
TUNVALE_LV2_IRI(freeWheeling, LV2_CORE, "freeWheeling");
TUNVALE_LV2_IRI(control, LV2_CORE, "control");
TUNVALE_LV2_IRI(scalePoint, LV2_CORE, "scalePoint");
TUNVALE_LV2_IRI(minimum, LV2_CORE, "minimum");
TUNVALE_LV2_IRI(maximum, LV2_CORE, "maximum");
// The trailing underscore is only in the C++ name, since default is a keyword; the IRI ends in
// plain default.
TUNVALE_LV2_IRI(default_, LV2_CORE, "default");
TUNVALE_LV2_IRI(toggled, LV2_CORE, "toggled");
TUNVALE_LV2_IRI(integer, LV2_CORE, "integer");
TUNVALE_LV2_IRI(enumeration, LV2_CORE, "enumeration");
// A port property under which the bounds are multiples of the sample rate: a maximum of 0.5 at
// 48000 Hz means 24000.
TUNVALE_LV2_IRI(sampleRate, LV2_CORE, "sampleRate");
TUNVALE_LV2_IRI(appliesTo, LV2_CORE, "appliesTo");
TUNVALE_LV2_IRI(minorVersion, LV2_CORE, "minorVersion");
TUNVALE_LV2_IRI(project, LV2_CORE, "project");
TUNVALE_LV2_IRI(microVersion, LV2_CORE, "microVersion");
TUNVALE_LV2_IRI(isLive, LV2_CORE, "isLive");
TUNVALE_LV2_IRI(hardRTCapable, LV2_CORE, "hardRTCapable");
TUNVALE_LV2_IRI(inPlaceBroken, LV2_CORE, "inPlaceBroken");
#undef LV2_CORE

#define RDF "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
TUNVALE_LV2_IRI(rdf_type, RDF, "type");
TUNVALE_LV2_IRI(rdf_value, RDF, "value");
#undef RDF

#define RDFS "http://www.w3.org/2000/01/rdf-schema#"
TUNVALE_LV2_IRI(rdfs_seeAlso, RDFS, "seeAlso");
TUNVALE_LV2_IRI(rdfs_label, RDFS, "label");
TUNVALE_LV2_IRI(rdfs_range, RDFS, "range");
#undef RDFS

#define DOAP "http://usefulinc.com/ns/doap#"
TUNVALE_LV2_IRI(doap_name, DOAP, "name");
TUNVALE_LV2_IRI(doap_maintainer, DOAP, "maintainer");
TUNVALE_LV2_IRI(doap_developer, DOAP, "developer");
#undef DOAP

TUNVALE_LV2_IRI(foaf_name, "http://xmlns.com/foaf/0.1/", "name");

#define UI "http://lv2plug.in/ns/extensions/ui#"
TUNVALE_LV2_IRI(ui_WindowsUI, UI, "WindowsUI");
TUNVALE_LV2_IRI(ui_X11UI, UI, "X11UI");
TUNVALE_LV2_IRI(ui_ui, UI, "ui");
// A different predicate from binary above: this one names the UI's library, that one the
// plug-in's.
TUNVALE_LV2_IRI(ui_binary, UI, "binary");
TUNVALE_LV2_IRI(ui_parent, UI, "parent");
TUNVALE_LV2_IRI(ui_resize, UI, "resize");
TUNVALE_LV2_IRI(ui_noUserResize, UI, "noUserResize");
TUNVALE_LV2_IRI(ui_idleInterface, UI, "idleInterface");
#undef UI

TUNVALE_LV2_IRI(atom_AtomPort, "http://lv2plug.in/ns/ext/atom#", "AtomPort");
TUNVALE_LV2_IRI(atom_supports, "http://lv2plug.in/ns/ext/atom#", "supports");
TUNVALE_LV2_IRI(midi_MidiEvent, "http://lv2plug.in/ns/ext/midi#", "MidiEvent");
TUNVALE_LV2_IRI(patch_writable, "http://lv2plug.in/ns/ext/patch#", "writable");
TUNVALE_LV2_IRI(patch_Message, "http://lv2plug.in/ns/ext/patch#", "Message");
TUNVALE_LV2_IRI(pset_Preset, "http://lv2plug.in/ns/ext/presets#", "Preset");
TUNVALE_LV2_IRI(pset_value, "http://lv2plug.in/ns/ext/presets#", "value");
TUNVALE_LV2_IRI(state_state, "http://lv2plug.in/ns/ext/state#", "state");
TUNVALE_LV2_IRI(pprops_notOnGUI, "http://lv2plug.in/ns/ext/port-props#", "notOnGUI");
TUNVALE_LV2_IRI(pprops_logarithmic, "http://lv2plug.in/ns/ext/port-props#", "logarithmic");
TUNVALE_LV2_IRI(rsz_minimumSize, "http://lv2plug.in/ns/ext/resize-port#", "minimumSize");

// The bare namespace is a string_view, which the macro cannot join, so the two lines below repeat
// the text as a literal; all three must change together.
inline constexpr std::string_view units_namespace = "http://lv2plug.in/ns/extensions/units#";
TUNVALE_LV2_IRI(units_unit, "http://lv2plug.in/ns/extensions/units#", "unit");
TUNVALE_LV2_IRI(units_symbol, "http://lv2plug.in/ns/extensions/units#", "symbol");

// Datatypes of typed literals. Turtle shorthand gives some without naming them: 1 is an integer,
// 0.5 a decimal, 5e-1 a double and true a boolean.
#define XSD "http://www.w3.org/2001/XMLSchema#"
TUNVALE_LV2_IRI(xsd_int, XSD, "int");
TUNVALE_LV2_IRI(xsd_short, XSD, "short");
TUNVALE_LV2_IRI(xsd_byte, XSD, "byte");
TUNVALE_LV2_IRI(xsd_integer, XSD, "integer");
TUNVALE_LV2_IRI(xsd_long, XSD, "long");
TUNVALE_LV2_IRI(xsd_float, XSD, "float");
TUNVALE_LV2_IRI(xsd_decimal, XSD, "decimal");
TUNVALE_LV2_IRI(xsd_double, XSD, "double");
TUNVALE_LV2_IRI(xsd_boolean, XSD, "boolean");
TUNVALE_LV2_IRI(xsd_base64Binary, XSD, "base64Binary");
#undef XSD

#undef TUNVALE_LV2_IRI

}  // namespace ortle::plughost::lv2
