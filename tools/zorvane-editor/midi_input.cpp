// zorvane-editor's MIDI input through the ALSA sequencer.
#include "midi_input.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// ALSA's default handler prints on standard error; open() words the problem itself.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

constexpr const char* SEQUENCER_DEVICE = "/dev/snd/seq";

}  // namespace

bool MidiInput::open(const std::string& name, std::string& why) {
    close();
    snd_lib_error_set_handler(quiet_alsa_error);
    struct stat device {};
    if (stat(SEQUENCER_DEVICE, &device) != 0 && errno == ENOENT) {
        why = std::string("no ALSA sequencer (") + SEQUENCER_DEVICE + " is missing)";
        return false;
    }
    int error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (error < 0) {
        seq = nullptr;
        why = std::string("cannot open the ALSA sequencer: ") + snd_strerror(error);
        return false;
    }
    if ((error = snd_seq_set_client_name(seq, name.c_str())) < 0) {
        why = "cannot name the ALSA sequencer client '" + name + "': " + snd_strerror(error);
        close();
        return false;
    }
    port = snd_seq_create_simple_port(seq, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        why = std::string("cannot make an ALSA sequencer port: ") + snd_strerror(port);
        close();
        return false;
    }
    client = snd_seq_client_id(seq);
    return true;
}

void MidiInput::close() {
    if (seq) snd_seq_close(seq);
    seq = nullptr;
    client = port = -1;
}

std::string MidiInput::port_name() const {
    if (!seq) return "";
    return std::to_string(client) + ":" + std::to_string(port);
}

void MidiInput::add_poll_fds(std::vector<pollfd>& fds) const {
    if (!seq) return;
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    if (count <= 0) return;
    const size_t first = fds.size();
    fds.resize(first + static_cast<size_t>(count));
    const int filled = snd_seq_poll_descriptors(seq, fds.data() + first, static_cast<unsigned>(count), POLLIN);
    fds.resize(first + static_cast<size_t>(filled > 0 ? filled : 0));
}

void MidiInput::service(std::vector<ControlMove>& out) {
    // Bounded like the OSC input: a flood waits for the next round instead of holding the screen.
    for (int i = 0; seq && i < 4096; ++i) {
        snd_seq_event_t* ev = nullptr;
        const int got = snd_seq_event_input(seq, &ev);
        if (got == -ENOSPC) {  // the queue overflowed and was emptied: what was in it is lost
            ++overruns_;
            continue;
        }
        if (got < 0 || !ev) return;  // -EAGAIN: nothing more now
        const ControlClock::time_point at = ControlClock::now();
        // Channels count from 0 in ALSA, from 1 on the device and here.
        const snd_seq_ev_ctrl_t& c = ev->data.control;
        const int channel = ev->type == SND_SEQ_EVENT_NOTEON || ev->type == SND_SEQ_EVENT_NOTEOFF
                                ? ev->data.note.channel + 1
                                : c.channel + 1;
        switch (ev->type) {
        case SND_SEQ_EVENT_CONTROLLER: decoder_.controller(channel, static_cast<int>(c.param), c.value, at, out); break;
        case SND_SEQ_EVENT_CONTROL14:
            // A pair the sender (or ALSA's own encoder) joined already; above 31 there is no pair.
            if (c.param < 32) decoder_.controller14(channel, static_cast<int>(c.param), c.value, at, out);
            else decoder_.controller(channel, static_cast<int>(c.param), c.value & 127, at, out);
            break;
        case SND_SEQ_EVENT_PITCHBEND: decoder_.pitch_bend(channel, c.value + 8192, at, out); break;
        case SND_SEQ_EVENT_NOTEON:
            decoder_.note(channel, ev->data.note.note, ev->data.note.velocity, at, out);
            break;
        case SND_SEQ_EVENT_NOTEOFF: decoder_.note(channel, ev->data.note.note, 0, at, out); break;
        case SND_SEQ_EVENT_CHANPRESS: decoder_.pressure(channel, c.value, at, out); break;
        default: break;
        }
    }
}
