// zorvane-editor's OSC input: a UDP socket that the editor polls with everything else, and the
// datagrams read from it taken into control moves. The socket is our own rather than a liblo
// server: liblo's server binds one chosen address only for multicast, and reports a bad
// datagram on standard error, which would break the editor's screen. liblo takes each message
// apart (lo_message_deserialise); bundles are unpacked here, their time tags ignored: a move
// counts when it arrives, as a fader's does.
// Depends on: controls, liblo, POSIX sockets.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls.h"

// The moves of one datagram, appended to `out`: one per float (f), int (i) or double (d)
// argument of each message, bundles unpacked (nested ones too, up to a sane depth); arguments
// of other types and values that are no finite number give no move but still count in the
// index. False, with nothing appended, for a datagram that is not OSC as a whole (a message
// liblo refuses, an address no control can name, a bundle whose elements overrun it).
bool osc_datagram_moves(const uint8_t* data, size_t size, ControlClock::time_point at, std::vector<ControlMove>& out);

// At most this many datagrams are read by one service(): a flood then leaves the socket
// readable for the next round instead of holding the screen.
constexpr int OSC_MAX_DATAGRAMS_A_SERVICE = 4096;

class OscInput {
public:
    OscInput() = default;
    ~OscInput() { close(); }
    OscInput(const OscInput&) = delete;
    OscInput& operator=(const OscInput&) = delete;

    // Listens for OSC over UDP on `port` (0: any free one) at `host`: empty means the loopback address
    // only (127.0.0.1); otherwise the address named (e.g. "0.0.0.0" for every interface, or a host name). False with
    // `why` (e.g. "port 9000 is in use", "no such address 'foo'") when it cannot; the editor then runs on
    // without OSC.
    bool open(const std::string& host, uint16_t port, std::string& why);
    void close();
    bool is_open() const { return socket_ >= 0; }
    uint16_t port() const { return port_; }  // the bound port (useful with 0)
    int fd() const { return socket_; }      // to poll for reading; -1 when closed
    // Reads every datagram waiting now (never blocks; see OSC_MAX_DATAGRAMS_A_SERVICE) and appends
    // its moves (osc_datagram_moves). A datagram that is not OSC is skipped and counted in `ignored()`.
    void service(std::vector<ControlMove>& out);
    uint64_t ignored() const { return ignored_; }

private:
    ControlClock::time_point arrival(msghdr& message) const;

    int socket_ = -1;
    bool stamped = false;
    uint16_t port_ = 0;
    uint64_t ignored_ = 0;
    std::vector<uint8_t> buffer;
};
