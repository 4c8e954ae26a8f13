// zorvane-editor's live controllers: controls as text, MIDI messages and bytes into moves, OSC
// for real over the loopback, and the ALSA sequencer where one exists.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controls.h"
#include "midi_input.h"
#include "osc_input.h"

namespace {

const ControlClock::time_point t0{};

std::string moves_text(const std::vector<ControlMove>& moves) {
    std::string text;
    for (const ControlMove& m : moves) text += m.control.text() + "=" + std::to_string(m.fraction * 16383) + ";";
    return text;
}

std::string decoded(const std::vector<uint8_t>& bytes, MidiDecoder& d) {
    std::vector<ControlMove> out;
    d.bytes(bytes.data(), bytes.size(), t0, out);
    return moves_text(out);
}

// Fractions are shown scaled by 16383, so 14-bit values read exactly and 7-bit ones as v*129.
std::string seven(int v) { return std::to_string(v / 127.0 * 16383); }
std::string fourteen(int v) { return std::to_string(double(v)); }

TEST(MidiDecoder, PairsFourteenBitControllersAsMidiSays) {
    MidiDecoder d;
    std::vector<ControlMove> out;
    // 7-bit until an LSB shows up: a plain fader reaches 1.
    d.controller(1, 7, 127, t0, out);
    d.controller(1, 64, 127, t0, out);
    EXPECT_EQ(moves_text(out), "midi 1 cc 7=" + seven(127) + ";midi 1 cc 64=" + seven(127) + ";");
    out.clear();
    // MSB then LSB, then a new MSB across the boundary, which clears the low half.
    d.controller(2, 1, 0, t0, out);
    d.controller(2, 33, 127, t0, out);
    d.controller(2, 1, 1, t0, out);
    d.controller(2, 33, 5, t0, out);
    EXPECT_EQ(moves_text(out), "midi 2 cc 1=" + seven(0) + ";midi 2 cc 1=" + fourteen(127) + ";midi 2 cc 1=" +
                                   fourteen(128) + ";midi 2 cc 1=" + fourteen(133) + ";");
    out.clear();
    // LSB first: it pairs with the MSB taken as 0; the other channel stays 7-bit.
    d.controller(3, 42, 9, t0, out);
    d.controller(3, 10, 2, t0, out);
    d.controller(4, 10, 2, t0, out);
    d.controller14(5, 0, 16383, t0, out);
    d.controller(5, 0, 127, t0, out);
    EXPECT_EQ(moves_text(out), "midi 3 cc 10=" + fourteen(9) + ";midi 3 cc 10=" + fourteen(256) + ";midi 4 cc 10=" +
                                   seven(2) + ";midi 5 cc 0=" + fourteen(16383) + ";midi 5 cc 0=" + fourteen(16256) + ";");
    out.clear();
    MidiDecoder plain;
    plain.set_14bit_pairing(false);
    plain.controller(1, 32, 127, t0, out);
    plain.controller(1, 0, 127, t0, out);
    EXPECT_EQ(moves_text(out), "midi 1 cc 32=" + seven(127) + ";midi 1 cc 0=" + seven(127) + ";");
}

TEST(MidiDecoder, ReadsRawBytes) {
    MidiDecoder d;
    // Running status, and a clock byte in the middle of a message.
    EXPECT_EQ(decoded({0xB0, 7, 100, 8, 0xF8, 50}, d), "midi 1 cc 7=" + seven(100) + ";midi 1 cc 8=" + seven(50) + ";");
    // Note on, on with velocity 0 and off all release; the message may arrive in pieces.
    EXPECT_EQ(decoded({0x9F, 60, 127, 60, 0, 0x8F, 61}, d), "midi 16 note 60=" + seven(127) + ";midi 16 note 60=0.000000;");
    EXPECT_EQ(decoded({40}, d), "midi 16 note 61=0.000000;");
    EXPECT_EQ(decoded({0xE0, 0, 64, 0x00, 0x00, 0x7F, 0x7F, 0xD1, 90}, d),
              "midi 1 bend=" + fourteen(8192) + ";midi 1 bend=0.000000;midi 1 bend=" + fourteen(16383) + ";midi 2 pressure=" +
                  seven(90) + ";");
    // A SysEx holds data bytes that are no message; after it (and after a system common
    // message) stray data bytes belong to nothing until the next status.
    EXPECT_EQ(decoded({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 7, 7, 0xF2, 1, 2, 3, 0xB2, 7, 0xF0, 1, 0xF7, 9}, d), "");
    EXPECT_EQ(decoded({0xB2, 7, 9}, d), "midi 3 cc 7=" + seven(9) + ";");

    // Garbage never crashes and never yields a move outside the ranges.
    std::mt19937 random(7);
    std::vector<uint8_t> junk(1 << 16);
    for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
    std::vector<ControlMove> out;
    d.bytes(junk.data(), junk.size(), t0, out);
    EXPECT_FALSE(out.empty());
    for (const ControlMove& m : out) {
        ASSERT_TRUE(m.fraction >= 0 && m.fraction <= 1) << m.control.text();
        ASSERT_TRUE(m.control.channel >= 1 && m.control.channel <= 16 && m.control.number >= 0 && m.control.number < 128);
    }
}

TEST(Controls, ReadBackTheirTextAndRefuseAnythingElse) {
    std::vector<std::string> words = {"osc", "/fader/1", "3", "midi", "16", "cc", "127", "midi", "1", "note", "0",
                                      "midi", "2", "bend", "midi", "3", "pressure", "osc", "/x", "track"};
    std::vector<std::string> read;
    size_t at = 0;
    std::string why;
    for (Control c; at < words.size() - 1;) {
        ASSERT_TRUE(parse_control(words, at, c, why)) << why;
        read.push_back(c.text());
        size_t again = 0;
        Control back;
        std::vector<std::string> text_words;
        std::istringstream text(c.text());
        for (std::string w; text >> w;) text_words.push_back(w);
        ASSERT_TRUE(parse_control(text_words, again, back, why)) << why;
        EXPECT_TRUE(back == c && again == text_words.size()) << c.text();
    }
    EXPECT_EQ(read, (std::vector<std::string>{"osc /fader/1 3", "midi 16 cc 127", "midi 1 note 0", "midi 2 bend",
                                              "midi 3 pressure", "osc /x 0"}));
    EXPECT_EQ(at, words.size() - 1);  // "track" is not an argument index: left to the caller

    const std::vector<std::vector<std::string>> refused = {
        {}, {"osc"}, {"osc", "fader"}, {"osc", "/a b"}, {"osc", "/a\x01"}, {"osc", "/a", "-1"}, {"midi", "0", "cc", "1"},
        {"midi", "17", "bend"}, {"midi", "1"}, {"midi", "1", "cc"}, {"midi", "1", "cc", "128"}, {"midi", "1", "note", "x"},
        {"midi", "1", "program", "1"}, {"MIDI", "1", "bend"}};
    for (const std::vector<std::string>& w : refused) {
        size_t from = 0;
        Control untouched;
        why.clear();
        EXPECT_FALSE(parse_control(w, from, untouched, why)) << testing::PrintToString(w);
        EXPECT_TRUE(from == 0 && untouched == Control() && !why.empty()) << testing::PrintToString(w);
    }
}

// ---- OSC over the loopback ---------------------------------------------------------------

struct Sender {
    Sender() : s(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Sender() { close(s); }
    void send(uint16_t port, const std::vector<uint8_t>& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }
    int s;
};

std::vector<uint8_t> serialised(lo_message m, const char* address) {
    size_t size = 0;
    void* data = lo_message_serialise(m, address, nullptr, &size);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    free(data);
    return bytes;
}

// Serves the input until `count` moves or ignored datagrams have come in all, as UDP gives no
// promise of when.
std::string received(OscInput& in, size_t count) {
    std::vector<ControlMove> out;
    for (int round = 0; round < 500 && out.size() + in.ignored() < count; ++round) {
        pollfd p{in.fd(), POLLIN, 0};
        poll(&p, 1, 10);
        in.service(out);
    }
    std::string text;
    for (const ControlMove& m : out) text += m.control.text() + "=" + std::to_string(m.fraction) + ";";
    return text;
}

TEST(OscInput, TakesMessagesAndBundlesOverTheLoopback) {
    OscInput in;
    std::string why;
    ASSERT_TRUE(in.open("", 0, why)) << why;
    ASSERT_NE(in.port(), 0);
    Sender sender;

    lo_message m = lo_message_new();
    lo_message_add_float(m, 0.25f);
    lo_message_add_string(m, "skipped but counted");
    lo_message_add_int32(m, 3);
    lo_message_add_double(m, -1.5);
    lo_message_add_float(m, NAN);
    sender.send(in.port(), serialised(m, "/fader/1"));

    // Nothing of a datagram that is not OSC, nor of a bundle with one broken element, and
    // nothing on standard error (the editor's screen).
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message one = lo_message_new(), two = lo_message_new();
    lo_message_add_int32(one, 1);
    lo_message_add_float(two, 0.5f);
    lo_bundle_add_message(bundle, "/a", one);
    lo_bundle_add_message(bundle, "/b", two);
    size_t size = 0;
    void* data = lo_bundle_serialise(bundle, nullptr, &size);
    std::vector<uint8_t> bundled(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    free(data);
    std::vector<uint8_t> broken = bundled;
    broken[broken.size() - 7] = 'Q';  // the last element's argument is of no OSC type

    testing::internal::CaptureStderr();
    sender.send(in.port(), {'h', 'e', 'l', 'l', 'o', 0, 0, 0});
    sender.send(in.port(), broken);
    sender.send(in.port(), bundled);
    lo_bundle_free_recursive(bundle);
    lo_message_free(m);
    EXPECT_EQ(received(in, 5 + 2), "osc /fader/1 0=0.250000;osc /fader/1 2=3.000000;osc /fader/1 3=-1.500000;"
                                   "osc /a 0=1.000000;osc /b 0=0.500000;");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(in.ignored(), 2u);

    // A busy port, and a host that does not exist, are refused plainly.
    OscInput second;
    EXPECT_FALSE(second.open("", in.port(), why));
    EXPECT_EQ(why, "port " + std::to_string(in.port()) + " is in use");
    EXPECT_FALSE(second.is_open());
    EXPECT_FALSE(second.open("no-such-host.invalid", 0, why));
    EXPECT_EQ(why, "no such address 'no-such-host.invalid'");
    in.close();
    EXPECT_EQ(in.fd(), -1);
}

// ---- MIDI through the ALSA sequencer -----------------------------------------------------

TEST(MidiInput, TakesControllerEventsFromTheSequencer) {
    MidiInput in;
    std::string why;
    if (access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_FALSE(in.open("zorvane-editor", why));
        EXPECT_EQ(why, "no ALSA sequencer (/dev/snd/seq is missing)");
        EXPECT_FALSE(in.is_open());
        GTEST_SKIP() << "no ALSA sequencer here";
    }
    ASSERT_TRUE(in.open("zorvane-editor-test", why)) << why;
    snd_seq_t* sender = nullptr;
    ASSERT_GE(snd_seq_open(&sender, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    const int port = snd_seq_create_simple_port(sender, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    snd_seq_addr_t to{};
    ASSERT_EQ(snd_seq_parse_address(sender, &to, in.port_name().c_str()), 0);
    ASSERT_EQ(snd_seq_connect_to(sender, port, to.client, to.port), 0);
    auto send = [&](auto fill) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        fill(&ev);
        snd_seq_event_output_direct(sender, &ev);
    };
    send([](snd_seq_event_t* ev) { snd_seq_ev_set_controller(ev, 2, 7, 127); });
    send([](snd_seq_event_t* ev) { snd_seq_ev_set_pitchbend(ev, 0, -8192); });
    send([](snd_seq_event_t* ev) { snd_seq_ev_set_noteon(ev, 9, 60, 0); });
    std::vector<ControlMove> out;
    for (int round = 0; round < 500 && out.size() < 3; ++round) {
        std::vector<pollfd> fds;
        in.add_poll_fds(fds);
        poll(fds.data(), fds.size(), 10);
        in.service(out);
    }
    snd_seq_close(sender);
    EXPECT_EQ(moves_text(out), "midi 3 cc 7=" + seven(127) + ";midi 1 bend=0.000000;midi 10 note 60=0.000000;");
}

}  // namespace
