// view_limits.h - how much of the viewer's server one client, one address and everyone together may hold, and for how long.
#ifndef KXCAM_VIEW_LIMITS_H
#define KXCAM_VIEW_LIMITS_H

#include <chrono>
#include <cstddef>

namespace kxcam {

// The server answers every connection from one thread that never waits for
// a client, so a slow or silent client costs a connection slot and nothing
// else. These bounds keep the slots and the memory they hold finite; when
// they are reached an older connection makes room: one longer than
// stepGrace in its step (idle, trickling a request in, an answer not read,
// a long wait for a frame) first, the longest first; then one waiting for a
// frame; then one still reading a request. So a client that asks and reads
// at once gets in and is answered.
struct ViewLimits {
    size_t connections;                     // open at once, from everyone
    size_t connectionsPerAddress;           // open at once, from one client address
    std::chrono::milliseconds requestTime;  // from ready for a request to its last byte (idle time included)
    std::chrono::milliseconds answerTime;   // to write one whole answer
    std::chrono::milliseconds stepGrace;    // longer in one step than a client that asks and reads at once needs
    std::chrono::milliseconds frameWait;    // a frame request's wait for a newer frame before it answers 204
    size_t headBytes;                       // request line and headers
    size_t bodyBytes;                       // no request the page makes has a body near this
    size_t handlerThreads;                  // threads that call the camera for the JSON requests
};

// A browser opens up to six connections to a host and a page holds one in
// a frame wait; a few tabs and a second machine fit many times over. An
// answer is at most one frame: 10 s writes a large one over a slow link. A
// request comes in one round trip, and a frame goes out on the loopback or
// a local network, well within half a second.
constexpr ViewLimits kViewLimits{
    128,
    32,
    std::chrono::milliseconds(5000),
    std::chrono::milliseconds(10000),
    std::chrono::milliseconds(500),
    std::chrono::milliseconds(2000),
    8192,
    4096,
    2,
};

}  // namespace kxcam

#endif
