// zorvane-editor's OSC input: the socket, and datagrams into moves.
#include "osc_input.h"

#include <lo/lo_lowlevel.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

// ---- Datagrams into moves ----------------------------------------------------------------

namespace {

constexpr char BUNDLE_TAG[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
// "#bundle\0", then a time tag.
constexpr size_t BUNDLE_HEADER = 16;
// Bundles inside bundles: more than any sender nests; deeper is taken for garbage.
constexpr int MAX_BUNDLE_DEPTH = 8;

template <class T>
T copied(const void* from) {
    T value;
    memcpy(&value, from, sizeof value);
    return value;
}

bool message_moves(const uint8_t* data, size_t size, ControlClock::time_point at, std::vector<ControlMove>& out) {
    const size_t address_length = strnlen(reinterpret_cast<const char*>(data), size);
    if (address_length == size || !valid_osc_address(reinterpret_cast<const char*>(data), address_length)) return false;
    // liblo only reads the message, but asks for a buffer it could write: it gets a copy.
    std::vector<uint8_t> copy(data, data + size);
    int result = 0;
    struct Owned {
        lo_message m;
        ~Owned() {
            if (m) lo_message_free(m);
        }
    } message{lo_message_deserialise(copy.data(), copy.size(), &result)};
    if (!message.m || result != 0) return false;
    const char* types = lo_message_get_types(message.m);
    lo_arg** arguments = lo_message_get_argv(message.m);
    const int count = lo_message_get_argc(message.m);
    if (count > 0 && (!types || !arguments)) return false;
    ControlMove m;
    m.control.kind = Control::OSC;
    m.control.address.assign(reinterpret_cast<const char*>(data), address_length);
    m.at = at;
    for (int i = 0; i < count && i <= CONTROL_MAX_OSC_ARGUMENT; ++i) {
        // liblo's arguments lie in its message buffer only 4-byte aligned: copied out, not read
        // through the union, whose doubles want 8.
        double value = NAN;
        switch (types[i]) {
        case LO_FLOAT: value = copied<float>(arguments[i]); break;
        case LO_INT32: value = copied<int32_t>(arguments[i]); break;
        case LO_DOUBLE: value = copied<double>(arguments[i]); break;
        default: continue;
        }
        // A NaN or an infinity would poison every key recorded from it.
        if (!std::isfinite(value)) continue;
        m.control.argument = i;
        m.fraction = value;
        out.push_back(m);
    }
    return true;
}

uint32_t big_endian_32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool element_moves(const uint8_t* data, size_t size, int depth, ControlClock::time_point at,
                   std::vector<ControlMove>& out) {
    if (size == 0 || size % 4 != 0) return false;
    if (data[0] == '/') return message_moves(data, size, at, out);
    if (size < BUNDLE_HEADER || memcmp(data, BUNDLE_TAG, sizeof BUNDLE_TAG) != 0 || depth >= MAX_BUNDLE_DEPTH)
        return false;
    for (size_t at_byte = BUNDLE_HEADER; at_byte < size;) {
        if (size - at_byte < 4) return false;
        const uint32_t length = big_endian_32(data + at_byte);
        at_byte += 4;
        if (length > size - at_byte) return false;
        if (!element_moves(data + at_byte, length, depth + 1, at, out)) return false;
        at_byte += length;
    }
    return true;
}

}  // namespace

bool osc_datagram_moves(const uint8_t* data, size_t size, ControlClock::time_point at, std::vector<ControlMove>& out) {
    const size_t before = out.size();
    if (element_moves(data, size, 0, at, out)) return true;
    // One bad element spoils the whole datagram: no half of a bundle is taken.
    out.resize(before);
    return false;
}

// ---- The socket --------------------------------------------------------------------------

namespace {

std::string bind_problem(int error, const std::string& host, uint16_t port) {
    switch (error) {
    case EADDRINUSE: return "port " + std::to_string(port) + " is in use";
    case EADDRNOTAVAIL: return "'" + host + "' is no address of this machine";
    case EACCES: return "port " + std::to_string(port) + " needs privileges";
    default: return "cannot listen on " + host + " port " + std::to_string(port) + ": " + strerror(error);
    }
}

}  // namespace

bool OscInput::open(const std::string& host, uint16_t port, std::string& why) {
    close();
    const std::string name = host.empty() ? "127.0.0.1" : host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        why = lookup == EAI_SYSTEM ? "cannot look up '" + name + "': " + strerror(errno)
                                   : "no such address '" + name + "'";
        return false;
    }
    // The first address that binds; the problem of the first that did not, when none does.
    int first_error = 0;
    for (addrinfo* a = found; a && socket_ < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            if (!first_error) first_error = errno;
            continue;
        }
        if (::bind(s, a->ai_addr, a->ai_addrlen) != 0) {
            if (!first_error) first_error = errno;
            ::close(s);
            continue;
        }
        socket_ = s;
    }
    freeaddrinfo(found);
    // The kernel's arrival time of each datagram: a busy editor reading late still stamps a
    // value with the row it came at. Without it, the time of reading stands in.
    const int on = 1;
    if (socket_ >= 0) stamped = setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    if (socket_ < 0) {
        why = bind_problem(first_error, name, port);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        why = std::string("cannot read the bound port: ") + strerror(errno);
        close();
        return false;
    }
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // UDP carries at most 64 KiB a datagram.
    buffer.resize(65536);
    return true;
}

ControlClock::time_point OscInput::arrival(msghdr& message) const {
    const ControlClock::time_point now = ControlClock::now();
    if (!stamped) return now;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS) continue;
        timespec kernel, wall;
        memcpy(&kernel, CMSG_DATA(c), sizeof kernel);
        clock_gettime(CLOCK_REALTIME, &wall);
        const double ago = static_cast<double>(wall.tv_sec - kernel.tv_sec) + (wall.tv_nsec - kernel.tv_nsec) * 1e-9;
        // A wall clock set meanwhile would say nonsense: only a plausible age is believed.
        if (ago >= 0 && ago < 10)
            return now - std::chrono::duration_cast<ControlClock::duration>(std::chrono::duration<double>(ago));
    }
    return now;
}

void OscInput::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    port_ = 0;
}

void OscInput::service(std::vector<ControlMove>& out) {
    for (int i = 0; socket_ >= 0 && i < OSC_MAX_DATAGRAMS_A_SERVICE; ++i) {
        // MSG_TRUNC: the datagram's whole length, so one cut short by the buffer is known as such.
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(socket_, &message, MSG_TRUNC);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // EAGAIN: nothing more now. Anything else (an ICMP error reported on the socket) concerns
            // no datagram: stop for this round.
            return;
        }
        const ControlClock::time_point at = arrival(message);
        if (static_cast<size_t>(got) > buffer.size() ||
            !osc_datagram_moves(buffer.data(), static_cast<size_t>(got), at, out))
            ++ignored_;
    }
}
