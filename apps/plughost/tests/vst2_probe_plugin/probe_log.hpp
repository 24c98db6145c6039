#pragma once
// What the VST2 probe effect saw, read by the tests through tunvale_probe_log() of the same module.

#include <cstdint>

struct ProbeLog {
    int opcodes[512];          // dispatcher opcodes in order of arrival (the first 512)
    int opcode_count;
    int event_blocks;          // effProcessEvents calls
    int last_event_count;      // numEvents of the last one
    int event_type;            // fields of the first and last event of the last block
    int event_size;
    int event_flags;
    int first_delta;
    int last_delta;
    unsigned char first_midi[4];
    int program;               // the last effSetProgram
    intptr_t editor_parent;    // the pointer effEditOpen got
    int chunk_size;            // the last effSetChunk's byte count
    unsigned char chunk[16];
    intptr_t rate_answer;      // audioMasterGetSampleRate and GetBlockSize at effMainsChanged(1)
    intptr_t block_answer;
    intptr_t vendor_answer;    // audioMasterGetVendorString: the answer and the 64 bytes
    unsigned char vendor[64];
    float params[4];
    float set_rate;            // the last effSetSampleRate's rate
    int set_parameter_calls;   // setParameter calls
    int process_calls;         // processReplacing calls, and the frames they processed
    long processed_frames;
    intptr_t io_changed_answer;  // the host's answer to the last audioMasterIOChanged
};

using ProbeLogFunction = ProbeLog* (*)();
