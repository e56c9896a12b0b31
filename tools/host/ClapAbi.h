/*
 * Fixes the memory layout and call signatures through which a host and a CLAP plug-in reach each
 * other across a library boundary; it holds no behaviour, only records of data and function
 * pointers. A host starts at the entry record, calls its init, and casts the untyped result of
 * get_factory to the factory it asked for. The plug-in factory yields a clap_plugin_t, whose
 * get_extension leads by string id to the further tables. Functions reached through an object take
 * that object's record as first argument, in place of a C++ this. Member order and types are the
 * contract, so a changed member silently shifts those after it unless an assertion at the end
 * catches it.
 */
#pragma once
// The CLAP records a host uses, declared for the test hosts on their own,
// apart from the adapter's: a fault in one set of declarations then shows
// as a disagreement instead of hiding in both. Plain C records in the
// format's own spelling, from the published ABI (version 1.2), with their
// layouts checked for 32- and 64-bit targets.

#include <cstddef>
#include <cstdint>

namespace host::clapabi {

// Twelve bytes with four-byte alignment, so on a 64-bit target four bytes of padding follow
// wherever a pointer comes next.
struct clap_version_t {
    uint32_t major, minor, revision;
};

// clap_plugin_t::process names clap_process_t long before its definition; a pointer parameter
// needs only the name.
struct clap_host_t;
struct clap_plugin_t;
struct clap_process_t;

// No count is stored for features: the array ends at a null pointer.
struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char *id, *name, *vendor, *url, *manual_url, *support_url, *version, *description;
    const char* const* features;
};

// Calls nest: init, activate, start_processing, process, then stop_processing, deactivate and
// destroy in reverse. The frame count of a block must not exceed the max_frames given to activate,
// since the plug-in may size its buffers by it.
struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (*init)(const clap_plugin_t*);
    void (*destroy)(const clap_plugin_t*);
    bool (*activate)(const clap_plugin_t*, double sample_rate, uint32_t min_frames, uint32_t max_frames);
    void (*deactivate)(const clap_plugin_t*);
    bool (*start_processing)(const clap_plugin_t*);
    void (*stop_processing)(const clap_plugin_t*);
    void (*reset)(const clap_plugin_t*);
    int32_t (*process)(const clap_plugin_t*, const clap_process_t*);
    const void* (*get_extension)(const clap_plugin_t*, const char* id);
    void (*on_main_thread)(const clap_plugin_t*);
};

// Filled in by the host, which must keep it alive until the plug-in made with it is destroyed,
// because the plug-in calls back through this pointer. The request functions only ask: a
// request_callback is answered later by the host calling on_main_thread.
struct clap_host_t {
    clap_version_t clap_version;
    void* host_data;
    const char *name, *vendor, *url, *version;
    const void* (*get_extension)(const clap_host_t*, const char* id);
    void (*request_restart)(const clap_host_t*);
    void (*request_process)(const clap_host_t*);
    void (*request_callback)(const clap_host_t*);
};

struct clap_plugin_factory_t {
    uint32_t (*get_plugin_count)(const clap_plugin_factory_t*);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const clap_plugin_factory_t*, uint32_t index);
    const clap_plugin_t* (*create_plugin)(const clap_plugin_factory_t*, const clap_host_t*, const char* plugin_id);
};

// init must succeed before get_factory is used, and deinit comes after the last plug-in is
// destroyed.
struct clap_plugin_entry_t {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory)(const char* factory_id);
};

// Zero is the failure value, unlike the status codes of many C interfaces. The numbers are not
// consecutive, so compare with the names rather than by range.
enum : int32_t { CLAP_PROCESS_ERROR = 0, CLAP_PROCESS_CONTINUE = 1, CLAP_PROCESS_SLEEP = 4 };

// Stands first in every event record, so a pointer to it can be cast to the full record once
// space_id and type are checked. size counts the whole record, header included (24 for
// clap_event_midi_t), and time is a frame offset within the block.
struct clap_event_header_t {
    uint32_t size, time;
    uint16_t space_id, type;
    uint32_t flags;
};

// type has meaning only within its space_id; these numbers belong to the core space, 0.
enum : uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
};

struct clap_event_note_t {
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index, channel, key;
    double velocity;
};

// value is in the parameter's own range from min_value to max_value, not normalised to 0..1. A -1
// in note_id, port_index, channel or key means that any matches. cookie is the pointer from
// clap_param_info_t, or null.
struct clap_event_param_value_t {
    clap_event_header_t header;
    uint32_t param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index, channel, key;
    double value;
};

struct clap_event_param_gesture_t {
    clap_event_header_t header;
    uint32_t param_id;
};

// Single bits to be combined. The HAS bits tell which transport fields may be read: flags of 17 (1
// + 16) mean playing with a valid tempo, while the beat and second positions are to be ignored.
enum : uint32_t {
    CLAP_TRANSPORT_HAS_TEMPO = 1,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 2,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 4,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 8,
    CLAP_TRANSPORT_IS_PLAYING = 16,
    CLAP_TRANSPORT_IS_RECORDING = 32,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 64,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 128,
};

// Positions in beats and seconds are fixed point with 31 fractional bits, so beat 1.5 is stored as
// 1.5 * 2^31 = 3221225472. tempo is an ordinary double in beats per minute.
struct clap_event_transport_t {
    clap_event_header_t header;
    uint32_t flags;
    int64_t song_pos_beats, song_pos_seconds;
    double tempo, tempo_inc;
    int64_t loop_start_beats, loop_end_beats, loop_start_seconds, loop_end_seconds;
    int64_t bar_start;
    int32_t bar_number;
    uint16_t tsig_num, tsig_denom;
};

struct clap_event_midi_t {
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
};

// The list is read by index from 0 to size() - 1 and must be sorted by header time.
struct clap_input_events_t {
    void* ctx;
    uint32_t (*size)(const clap_input_events_t*);
    const clap_event_header_t* (*get)(const clap_input_events_t*, uint32_t index);
};

// try_push takes a copy, so the caller may reuse its event afterwards; false means the event was
// not taken.
struct clap_output_events_t {
    void* ctx;
    bool (*try_push)(const clap_output_events_t*, const clap_event_header_t*);
};

// Samples are in either data32 or data64, one pointer per channel. Bit n of constant_mask says
// channel n holds one value throughout: 5 marks channels 0 and 2. It is a hint, and the buffer
// must still be filled.
struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    uint32_t channel_count, latency;
    uint64_t constant_mask;
};

// transport may be null for a host without a timeline. The two counts give the number of ports,
// while the channels of each port are counted in its own clap_audio_buffer_t.
struct clap_process_t {
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count, audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// read may return fewer bytes than asked, so callers loop until 0 (end) or a negative value
// (error).
struct clap_istream_t {
    void* ctx;
    int64_t (*read)(const clap_istream_t*, void* buffer, uint64_t size);
};

// write may likewise accept only part of the buffer; the rest has to be offered again.
struct clap_ostream_t {
    void* ctx;
    int64_t (*write)(const clap_ostream_t*, const void* buffer, uint64_t size);
};

struct clap_audio_port_info_t {
    uint32_t id;
    char name[256];
    uint32_t flags, channel_count;
    const char* port_type;
    uint32_t in_place_pair;
};
struct clap_plugin_audio_ports_t {
    uint32_t (*count)(const clap_plugin_t*, bool is_input);
    bool (*get)(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t*);
};

struct clap_note_port_info_t {
    uint32_t id, supported_dialects, preferred_dialect;
    char name[256];
};
struct clap_plugin_note_ports_t {
    uint32_t (*count)(const clap_plugin_t*, bool is_input);
    bool (*get)(const clap_plugin_t*, uint32_t index, bool is_input, clap_note_port_info_t*);
};

// Two separate flag sets share this enum: CLAP_PARAM_RESCAN_VALUES goes to
// clap_host_params_t::rescan, and equals CLAP_PARAM_IS_STEPPED only by number.
enum : uint32_t {
    CLAP_PARAM_IS_STEPPED = 1,
    CLAP_PARAM_IS_HIDDEN = 4,
    CLAP_PARAM_IS_READONLY = 8,
    CLAP_PARAM_IS_AUTOMATABLE = 32,
    CLAP_PARAM_IS_ENUM = 1 << 16,
    CLAP_PARAM_RESCAN_VALUES = 1,
};

struct clap_param_info_t {
    uint32_t id, flags;
    void* cookie;
    char name[256];
    char module[1024];
    double min_value, max_value, default_value;
};
// Only get_info takes an index; the value and text functions take the id it reported, which need
// not equal the index. flush carries parameter events when no process call does, and must not run
// at the same time as process.
struct clap_plugin_params_t {
    uint32_t (*count)(const clap_plugin_t*);
    bool (*get_info)(const clap_plugin_t*, uint32_t index, clap_param_info_t*);
    bool (*get_value)(const clap_plugin_t*, uint32_t id, double* value);
    bool (*value_to_text)(const clap_plugin_t*, uint32_t id, double value, char* out, uint32_t capacity);
    bool (*text_to_value)(const clap_plugin_t*, uint32_t id, const char* text, double* value);
    void (*flush)(const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*);
};
struct clap_host_params_t {
    void (*rescan)(const clap_host_t*, uint32_t flags);
    void (*clear)(const clap_host_t*, uint32_t id, uint32_t flags);
    void (*request_flush)(const clap_host_t*);
};

struct clap_plugin_state_t {
    bool (*save)(const clap_plugin_t*, const clap_ostream_t*);
    bool (*load)(const clap_plugin_t*, const clap_istream_t*);
};
struct clap_plugin_latency_t {
    uint32_t (*get)(const clap_plugin_t*);
};
struct clap_plugin_tail_t {
    uint32_t (*get)(const clap_plugin_t*);
};

struct clap_remote_controls_page_t {
    char section_name[256];
    uint32_t page_id;
    char page_name[256];
    uint32_t param_ids[8];
    bool is_for_preset;
};
struct clap_plugin_remote_controls_t {
    uint32_t (*count)(const clap_plugin_t*);
    bool (*get)(const clap_plugin_t*, uint32_t index, clap_remote_controls_page_t*);
};

struct clap_plugin_preset_load_t {
    bool (*from_location)(const clap_plugin_t*, uint32_t kind, const char* location, const char* load_key);
};
struct clap_host_preset_load_t {
    void (*on_error)(const clap_host_t*, uint32_t kind, const char* location, const char* load_key, int32_t os_error,
                     const char* message);
    void (*loaded)(const clap_host_t*, uint32_t kind, const char* location, const char* load_key);
};

struct clap_host_thread_check_t {
    bool (*is_main_thread)(const clap_host_t*);
    bool (*is_audio_thread)(const clap_host_t*);
};

// preset discovery
struct clap_universal_plugin_id_t {
    const char *abi, *id;
};
// Calls describe a preset in sequence: begin_preset opens one, and the calls after it apply to
// that preset until the next begin_preset.
struct clap_preset_discovery_metadata_receiver_t {
    void* receiver_data;
    void (*on_error)(const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*);
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver_t*, const char* name, const char* load_key);
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver_t*, const clap_universal_plugin_id_t*);
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver_t*, const char*);
    void (*set_flags)(const clap_preset_discovery_metadata_receiver_t*, uint32_t);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver_t*, const char*);
    void (*set_description)(const clap_preset_discovery_metadata_receiver_t*, const char*);
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver_t*, uint64_t, uint64_t);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver_t*, const char*);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver_t*, const char*, const char*);
};
struct clap_preset_discovery_location_t {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;
};
struct clap_preset_discovery_provider_descriptor_t {
    clap_version_t clap_version;
    const char *id, *name, *vendor;
};
// The file type and soundpack records pass as untyped pointers, which leaves the layout of this
// table unchanged.
struct clap_preset_discovery_indexer_t {
    clap_version_t clap_version;
    const char *name, *vendor, *url, *version;
    void* indexer_data;
    bool (*declare_filetype)(const clap_preset_discovery_indexer_t*, const void* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer_t*, const clap_preset_discovery_location_t*);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer_t*, const void* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer_t*, const char* id);
};
// init comes first and is where the provider declares its locations to the indexer given to
// create; get_metadata is then called for what is found there.
struct clap_preset_discovery_provider_t {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool (*init)(const clap_preset_discovery_provider_t*);
    void (*destroy)(const clap_preset_discovery_provider_t*);
    bool (*get_metadata)(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                         const clap_preset_discovery_metadata_receiver_t*);
    const void* (*get_extension)(const clap_preset_discovery_provider_t*, const char* id);
};
struct clap_preset_discovery_factory_t {
    uint32_t (*count)(const clap_preset_discovery_factory_t*);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(const clap_preset_discovery_factory_t*,
                                                                         uint32_t index);
    const clap_preset_discovery_provider_t* (*create)(const clap_preset_discovery_factory_t*,
                                                      const clap_preset_discovery_indexer_t*, const char* id);
};

// Selects the expected numbers by pointer size, the first for 64-bit targets and the second for
// 32-bit ones.
constexpr bool kWide = sizeof(void*) == 8;
static_assert(sizeof(clap_plugin_descriptor_t) == (kWide ? 88 : 48), "descriptor");
static_assert(sizeof(clap_host_t) == (kWide ? 88 : 48) && offsetof(clap_host_t, get_extension) == (kWide ? 56 : 32),
              "host");
static_assert(sizeof(clap_plugin_entry_t) == (kWide ? 40 : 24), "entry");
// The 16-byte header, note_id and three 16-bit fields end at 26, and velocity is aligned up to 32.
// This needs double aligned to eight bytes; with four-byte alignment it would land at 28 and the
// build would stop.
static_assert(sizeof(clap_event_note_t) == 40 && offsetof(clap_event_note_t, velocity) == 32, "note");
static_assert(sizeof(clap_event_param_value_t) == (kWide ? 56 : 48) &&
                  offsetof(clap_event_param_value_t, value) == (kWide ? 48 : 40),
              "param value");
static_assert(sizeof(clap_event_transport_t) == 104 && offsetof(clap_event_transport_t, bar_start) == 88 &&
                  offsetof(clap_event_transport_t, tsig_denom) == 102,
              "transport");
static_assert(sizeof(clap_event_midi_t) == 24, "midi");
static_assert(sizeof(clap_audio_buffer_t) == (kWide ? 32 : 24), "audio buffer");
static_assert(sizeof(clap_process_t) == (kWide ? 64 : 40) && offsetof(clap_process_t, in_events) == (kWide ? 48 : 32),
              "process");
static_assert(sizeof(clap_audio_port_info_t) == (kWide ? 288 : 276), "audio port info");
static_assert(sizeof(clap_note_port_info_t) == 268, "note port info");
// One size serves both widths: the text ends at 1296 with 8-byte pointers, and at 1292 with 4-byte
// ones, where four bytes of padding make up the difference.
static_assert(sizeof(clap_param_info_t) == 1320 && offsetof(clap_param_info_t, min_value) == 1296, "param info");
// 256 + 4 + 256 puts param_ids at 516; its 32 bytes and the bool end at 549, rounded up to 552.
static_assert(sizeof(clap_remote_controls_page_t) == 552 && offsetof(clap_remote_controls_page_t, param_ids) == 516,
              "remote controls page");
static_assert(sizeof(clap_preset_discovery_indexer_t) == (kWide ? 88 : 48), "indexer");
static_assert(sizeof(clap_preset_discovery_location_t) == (kWide ? 32 : 16), "location");

}  // namespace host::clapabi
