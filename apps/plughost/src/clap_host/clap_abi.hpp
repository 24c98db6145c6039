/*
 * Lays out the C tables through which the host and a plug-in exchange presets and file-descriptor
 * events. For presets, control starts at the factory: it creates a provider tied to one indexer,
 * the provider's init declares file types and locations to that indexer, and get_metadata then
 * describes the presets of one location by calling a receiver. What the receiver learns (location
 * kind, location, load key) is what from_location later takes to load a preset. For descriptors,
 * the plug-in registers through the host's table and is told of readiness through its own. Field
 * order is binary layout shared with compiled plug-ins, so no field may move.
 */
#pragma once
// The CLAP declarations the host and its test plug-ins use. The 1.1 core, the plug-in factory and
// the extensions that version has come from Debian's dpf-source headers; what 1.2 added and those
// headers lack (preset discovery, preset loading, posix fd support, universal plug-in ids) is
// declared here, in the standard's C layouts (tests/clap_host_test.cpp checks them).

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"
#include "clap/stream.h"

#include <cstdint>

extern "C" {

// The version the host declares in its structures.
inline constexpr clap_version_t tunvale_clap_version{1, 2, 2};

// Extension and factory ids are matched as whole strings, so the suffix after the slash is part of
// the name and a different suffix finds nothing.
inline constexpr char clap_preset_discovery_factory_id[] = "clap.preset-discovery-factory/2";
inline constexpr char clap_ext_preset_load_id[] = "clap.preset-load/2";
// Used in both directions: the plug-in asks the host for this id to register descriptors, and the
// host asks the plug-in for it before it delivers an event.
inline constexpr char clap_ext_posix_fd_support_id[] = "clap.posix-fd-support";

typedef uint64_t clap_timestamp_t;

// An id means something only together with its abi: the same text under "clap" and "vst3" names
// two different plug-ins, so both fields have to be compared.
typedef struct clap_universal_plugin_id {
    const char* abi;  // "clap", "vst3", …
    const char* id;
} clap_universal_plugin_id_t;

// The fixed 32-bit type matches the uint32_t kind fields and arguments these values travel in.
// load_preset picks FILE when a preset id carries a location and PLUGIN when it does not.
enum : uint32_t {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};

// The host fills this table and the provider calls it during get_metadata. receiver_data is the
// host's own pointer, through which a plain C callback gets back to its collecting object.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // Starts a new preset; the calls after it describe that preset until the next begin_preset. A
    // file with three presets thus gives three begin_preset calls, told apart by load_key. False
    // tells the provider to stop.
    bool (*begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    void (*add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* soundpack_id);
    void (*set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* description);
    void (*set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           clap_timestamp_t creation_time, clap_timestamp_t modification_time);
    void (*add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* key,
                           const char* value);
} clap_preset_discovery_metadata_receiver_t;

typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;     // optional
    const char* file_extension;  // without the dot; null or "": any file
} clap_preset_discovery_filetype_t;

// kind decides how location is read, so look at kind before touching the pointer.
typedef struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    uint32_t kind;         // CLAP_PRESET_DISCOVERY_LOCATION_*
    const char* location;  // a path for FILE, null for PLUGIN
} clap_preset_discovery_location_t;

typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp_t release_timestamp;
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

// init comes first and must succeed before get_metadata is used; destroy ends the provider's life,
// after which the table itself may no longer be read.
typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool (*init)(const struct clap_preset_discovery_provider* provider);
    void (*destroy)(const struct clap_preset_discovery_provider* provider);
    bool (*get_metadata)(const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                         const char* location, const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension)(const struct clap_preset_discovery_provider* provider, const char* extension_id);
} clap_preset_discovery_provider_t;

// The host's side of discovery, handed to create. It has to stay alive as long as the provider
// made with it, which may call it through the pointer it was given.
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack_t* soundpack);
    const void* (*get_extension)(const struct clap_preset_discovery_indexer* indexer, const char* extension_id);
} clap_preset_discovery_indexer_t;

// Indexes run from 0 to count - 1. A descriptor's id is what create expects as provider_id.
typedef struct clap_preset_discovery_factory {
    uint32_t (*count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    const clap_preset_discovery_provider_t* (*create)(const struct clap_preset_discovery_factory* factory,
                                                      const clap_preset_discovery_indexer_t* indexer,
                                                      const char* provider_id);
} clap_preset_discovery_factory_t;

typedef struct clap_plugin_preset_load {
    bool (*from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
} clap_plugin_preset_load_t;

// Separate bits, so they combine: read and write together are 1 | 2 = 3.
enum : uint32_t {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

// The plug-in calls these with the clap_host_t it was created with, which is how the host finds
// out whose descriptor it is.
typedef struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

}  // extern "C"
