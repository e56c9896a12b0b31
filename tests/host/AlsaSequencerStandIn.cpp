// A stand-in for the ALSA sequencer, preloaded into a host that will not
// start its engine without one on a machine that has none (no /dev/snd): it
// answers the sequencer calls that take a sequencer handle as a sequencer
// with one client, ports that nothing connects to, queues that do not run
// and an input that never delivers. Enough for a host whose plug-ins play
// from its transport and need no MIDI port. The calls on the records the
// host allocates itself (the _info_ and _sizeof calls) stay the library's.
// Declared from the library's published C interface, with opaque records.

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#define VISIBLE __attribute__((visibility("default")))

namespace {

struct StandInSequencer {
    int pipe[2];
};

StandInSequencer sequencer = {{-1, -1}};
int nextPort = 0, nextQueue = 0;

}  // namespace

extern "C" {

VISIBLE int snd_seq_open(void** handle, const char* name, int streams, int mode) {
    (void)name, (void)streams, (void)mode;
    if (sequencer.pipe[0] < 0 && pipe(sequencer.pipe) != 0) return -errno;
    *handle = &sequencer;
    return 0;
}
VISIBLE int snd_seq_close(void* seq) {
    (void)seq;
    return 0;
}
VISIBLE int snd_seq_client_id(void* seq) {
    (void)seq;
    return 128;
}
VISIBLE int snd_seq_set_client_name(void* seq, const char* name) {
    (void)seq, (void)name;
    return 0;
}
VISIBLE int snd_seq_nonblock(void* seq, int on) {
    (void)seq, (void)on;
    return 0;
}

VISIBLE int snd_seq_create_simple_port(void* seq, const char* name, unsigned caps, unsigned type) {
    (void)seq, (void)name, (void)caps, (void)type;
    return nextPort++;
}
VISIBLE int snd_seq_delete_simple_port(void* seq, int port) {
    (void)seq, (void)port;
    return 0;
}
VISIBLE int snd_seq_alloc_queue(void* seq) {
    (void)seq;
    return nextQueue++;
}
VISIBLE int snd_seq_free_queue(void* seq, int q) {
    (void)seq, (void)q;
    return 0;
}
VISIBLE int snd_seq_control_queue(void* seq, int q, int type, int value, void* ev) {
    (void)seq, (void)q, (void)type, (void)value, (void)ev;
    return 0;
}
VISIBLE int snd_seq_get_queue_status(void* seq, int q, void* status) {
    (void)seq, (void)q, (void)status;
    return 0;
}
VISIBLE int snd_seq_get_queue_tempo(void* seq, int q, void* tempo) {
    (void)seq, (void)q, (void)tempo;
    return 0;
}
VISIBLE int snd_seq_set_queue_tempo(void* seq, int q, void* tempo) {
    (void)seq, (void)q, (void)tempo;
    return 0;
}
VISIBLE int snd_seq_set_queue_timer(void* seq, int q, void* timer) {
    (void)seq, (void)q, (void)timer;
    return 0;
}

VISIBLE int snd_seq_drain_output(void* seq) {
    (void)seq;
    return 0;
}
VISIBLE int snd_seq_drop_input(void* seq) {
    (void)seq;
    return 0;
}
VISIBLE int snd_seq_drop_output(void* seq) {
    (void)seq;
    return 0;
}
VISIBLE int snd_seq_event_output(void* seq, void* ev) {
    (void)seq, (void)ev;
    return 0;
}
VISIBLE int snd_seq_event_output_direct(void* seq, void* ev) {
    (void)seq, (void)ev;
    return 0;
}
VISIBLE int snd_seq_event_input(void* seq, void** ev) {
    (void)seq;
    *ev = nullptr;
    return -EAGAIN;
}
VISIBLE int snd_seq_event_input_pending(void* seq, int fetch) {
    (void)seq, (void)fetch;
    return 0;
}
VISIBLE int snd_seq_free_event(void* ev) {
    (void)ev;
    return 0;
}
VISIBLE int snd_seq_remove_events(void* seq, void* what) {
    (void)seq, (void)what;
    return 0;
}

// One descriptor that never becomes readable.
VISIBLE int snd_seq_poll_descriptors_count(void* seq, short events) {
    (void)seq, (void)events;
    return 1;
}
VISIBLE int snd_seq_poll_descriptors(void* seq, struct pollfd* fds, unsigned space, short events) {
    (void)seq;
    if (space < 1) return 0;
    fds[0].fd = sequencer.pipe[0];
    fds[0].events = events;
    fds[0].revents = 0;
    return 1;
}

// No other client and no subscriber.
VISIBLE int snd_seq_get_any_client_info(void* seq, int client, void* info) {
    (void)seq, (void)client, (void)info;
    return -ENOENT;
}
VISIBLE int snd_seq_get_any_port_info(void* seq, int client, int port, void* info) {
    (void)seq, (void)client, (void)port, (void)info;
    return -ENOENT;
}
VISIBLE int snd_seq_get_port_info(void* seq, int port, void* info) {
    (void)seq, (void)port, (void)info;
    return 0;
}
VISIBLE int snd_seq_set_port_info(void* seq, int port, void* info) {
    (void)seq, (void)port, (void)info;
    return 0;
}
VISIBLE int snd_seq_query_next_client(void* seq, void* info) {
    (void)seq, (void)info;
    return -ENOENT;
}
VISIBLE int snd_seq_query_next_port(void* seq, void* info) {
    (void)seq, (void)info;
    return -ENOENT;
}
VISIBLE int snd_seq_query_port_subscribers(void* seq, void* subs) {
    (void)seq, (void)subs;
    return -ENOENT;
}
VISIBLE int snd_seq_subscribe_port(void* seq, void* sub) {
    (void)seq, (void)sub;
    return 0;
}
VISIBLE int snd_seq_unsubscribe_port(void* seq, void* sub) {
    (void)seq, (void)sub;
    return 0;
}

}  // extern "C"
