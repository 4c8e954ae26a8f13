// zorvane-editor's MIDI input: a client of the ALSA sequencer with one port that any MIDI
// source can be connected to (`aconnect SENDER zorvane-editor`), read without ever blocking and
// taken into control moves through a MidiDecoder. ALSA's library reports its own problems on
// standard error, which would break the editor's screen: they are kept quiet, and open() says
// what went wrong instead.
// Depends on: controls, ALSA (libasound).
#pragma once

#include <poll.h>

#include <string>
#include <vector>

#include "controls.h"

typedef struct _snd_seq snd_seq_t;

class MidiInput {
public:
    MidiInput() = default;
    ~MidiInput() { close(); }
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Opens the ALSA sequencer as a client named `name` ("zorvane-editor") with one writable
    // subscribable port ("zorvane-editor:0", connectable with `aconnect SENDER zorvane-editor`), non-blocking.
    // False with `why` when there is no sequencer (no /dev/snd/seq, as in containers: say so plainly,
    // e.g. "no ALSA sequencer (/dev/snd/seq is missing)").
    bool open(const std::string& name, std::string& why);
    void close();
    bool is_open() const { return seq != nullptr; }
    std::string port_name() const;  // "client:port" numbers, e.g. "128:0", for messages and aconnect
    void add_poll_fds(std::vector<pollfd>& fds) const;
    // Takes every waiting event (never blocks): CONTROLLER, CONTROL14, PITCHBEND (ALSA's -8192..8191 ->
    // 0..16383), NOTEON/NOTEOFF, CHANPRESS; everything else ignored. Through MidiDecoder.
    void service(std::vector<ControlMove>& out);
    // Events lost because the sequencer's queue for us overflowed (the editor was too slow).
    uint64_t overruns() const { return overruns_; }

    MidiDecoder& decoder() { return decoder_; }

private:
    snd_seq_t* seq = nullptr;
    int client = -1, port = -1;
    uint64_t overruns_ = 0;
    MidiDecoder decoder_;
};
