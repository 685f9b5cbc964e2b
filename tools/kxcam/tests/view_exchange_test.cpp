// view_exchange_test.cpp - the viewer's frame exchange and request checks, on their own.
//
// A plain program like unpack_test: the exchange's promises (a frame being
// read is never overwritten, the newest wins, the writer never waits) under
// a writer and readers racing, and the tables of Host, Origin and token
// cases the server applies.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "view/frame_exchange.h"
#include "view/view_controls.h"
#include "view/view_security.h"

#include "expect.h"

namespace {

using kxcam_test::Expect;
using kxcam_test::Failures;

// Stands in for the driver: writes frame n into the ring buffer it comes
// round to, every byte the frame's number (mod 256) so a torn frame (parts of
// two frames) shows, and runs the callback.
struct Driver {
    kxcam::FrameExchange& exchange;
    uint64_t frames = 0;
    void Frame(int64_t ms = 0) {
        const uint32_t index = static_cast<uint32_t>(frames % exchange.buffers());
        ++frames;
        std::memset(exchange.ring()[index], static_cast<int>(frames & 0xFF), size);
        exchange.Publish(index, ms);
    }
    void Failed() { ++frames, exchange.Pass(); }
    size_t size;
};

void NewestWins() {
    kxcam::FrameExchange exchange;
    exchange.Reset(4, 64, 8, 8, "Mono8");
    Driver driver{exchange, 0, 64};
    kxcam::FrameHeader header;
    std::string body;
    Expect(exchange.buffers() == 4, "the ring has the buffers asked for");
    Expect(!exchange.Take(0, std::chrono::milliseconds(10), header, body), "no frame before the first");
    // Frames no reader is there for: each replaces the one before, however
    // soon it came after it.
    for (int64_t n = 1; n <= 3; ++n) driver.Frame(400 + n);
    Expect(exchange.Take(0, std::chrono::milliseconds(10), header, body), "a frame after three");
    Expect(header.sequence == 3 && body.size() == 64 && static_cast<uint8_t>(body[0]) == 3, "the newest of three");
    Expect(header.width == 8 && header.height == 8 && header.format == "Mono8" && header.callbackMs == 403,
           "the header travels with the frame");
    Expect(exchange.dropped() == 2, "the two before it were dropped");
    Expect(!exchange.Take(3, std::chrono::milliseconds(10), header, body), "nothing newer than the one taken");
    // A failed frame brings nothing new; the good one after it does, and
    // the one taken stays the reader's own.
    driver.Failed();
    Expect(!exchange.Take(3, std::chrono::milliseconds(10), header, body), "a failed frame is no frame");
    driver.Frame();
    Expect(static_cast<uint8_t>(body[0]) == 3, "the frame taken is the reader's copy");
    Expect(exchange.Take(3, std::chrono::milliseconds(10), header, body) && header.sequence == 5 &&
               static_cast<uint8_t>(body[0]) == 5,
           "the last frame of a burst is taken");
    Expect(exchange.dropped() == 2, "nothing more dropped");
    // A new stream: the ring starts empty, numbers go on.
    exchange.Reset(4, 16, 4, 4, "Mono8");
    driver.size = 16;
    Expect(!exchange.Take(0, std::chrono::milliseconds(10), header, body), "no frame of the new ring yet");
    driver.Frame();
    Expect(exchange.Take(5, std::chrono::milliseconds(10), header, body) && header.sequence == 6 && body.size() == 16,
           "a frame of the new ring is newer than the old ones");
}

void WaitingReaderIsWoken() {
    kxcam::FrameExchange exchange;
    exchange.Reset(2, 16, 4, 4, "Mono8");
    Driver driver{exchange, 0, 16};
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        driver.Frame();
    });
    kxcam::FrameHeader header;
    std::string body;
    auto start = std::chrono::steady_clock::now();
    bool got = exchange.Take(0, std::chrono::seconds(5), header, body);
    auto waited = std::chrono::steady_clock::now() - start;
    writer.join();
    Expect(got && header.sequence == 1 && body == std::string(16, '\1'), "a waiting reader gets the frame");
    Expect(waited < std::chrono::seconds(2), "and is woken by it, not by its timeout");
}

// The driver writing frames as fast as it can against three readers copying
// them out of its ring: no reader is ever handed a torn frame or an older
// frame after a newer one, with a ring just large enough (two buffers) and
// with the viewer's.
void RacingReadersSeeWholeFrames() {
    for (uint32_t buffers : {2u, 6u}) {
        kxcam::FrameExchange exchange;
        const size_t size = 256 * 1024;
        exchange.Reset(buffers, size, 512, 512, "Mono8");
        Driver driver{exchange, 0, size};
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0}, backwards{0}, taken{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&] {
                uint64_t last = 0;
                kxcam::FrameHeader header;
                std::string body;
                while (!stop.load()) {
                    if (!exchange.Take(last, std::chrono::milliseconds(50), header, body)) continue;
                    if (header.sequence <= last) backwards.fetch_add(1);
                    last = header.sequence;
                    const char first = body[0];
                    if (static_cast<uint8_t>(first) != (header.sequence & 0xFF) ||
                        body.find_first_not_of(first) != std::string::npos)
                        torn.fetch_add(1);
                    taken.fetch_add(1);
                }
            });
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        while (std::chrono::steady_clock::now() < end) driver.Frame();
        // The last frame reaches a reader once the driver stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.store(true);
        exchange.WakeAll();
        for (auto& t : readers) t.join();
        const std::string ring = " (" + std::to_string(buffers) + " buffers)";
        Expect(torn.load() == 0, "no reader saw a torn frame (" + std::to_string(torn.load()) + ")" + ring);
        Expect(backwards.load() == 0, "no reader saw an older frame after a newer one" + ring);
        Expect(taken.load() > 10, "the readers took frames (" + std::to_string(taken.load()) + ")" + ring);
    }
}

struct HostCase {
    const char *name;
    const char *address;
    const char *host;
    bool allowed;
};
const HostCase kHostCases[] = {
    {"the address served", "127.0.0.1", "127.0.0.1:8080", true},
    {"localhost for loopback", "127.0.0.1", "localhost:8080", true},
    {"case does not matter", "127.0.0.1", "LOCALHOST:8080", true},
    {"another port", "127.0.0.1", "127.0.0.1:8081", false},
    {"no port", "127.0.0.1", "127.0.0.1", false},
    {"rebound name", "127.0.0.1", "attacker.example:8080", false},
    {"rebound name with localhost in it", "127.0.0.1", "localhost.attacker.example:8080", false},
    {"empty", "127.0.0.1", "", false},
    {"listen address", "192.168.1.20", "192.168.1.20:8080", true},
    {"localhost is not another address", "192.168.1.20", "localhost:8080", false},
};

struct OriginCase {
    const char *name;
    const char *origin;
    bool allowed;
};
const OriginCase kOriginCases[] = {
    {"own origin", "http://127.0.0.1:8080", true},
    {"own origin by localhost", "http://localhost:8080", true},
    {"https is another origin", "https://127.0.0.1:8080", false},
    {"another site", "http://attacker.example", false},
    {"another port", "http://127.0.0.1:9999", false},
    {"null origin (sandboxed frame, file:)", "null", false},
    {"no origin", "", false},
    {"own origin with a path", "http://127.0.0.1:8080/", false},
};

void RequestChecks() {
    for (const HostCase& c : kHostCases)
        Expect(kxcam::HostAllowed(kxcam::AllowedHosts(c.address, 8080), c.host) == c.allowed,
               std::string("Host: ") + c.name);
    auto hosts = kxcam::AllowedHosts("127.0.0.1", 8080);
    for (const OriginCase& c : kOriginCases)
        Expect(kxcam::OriginAllowed(hosts, c.origin) == c.allowed, std::string("Origin: ") + c.name);
    // On HTTP's default port a browser names the address without the port
    // (kxcam view --port 80): Host "127.0.0.1", Origin "http://127.0.0.1".
    auto port80 = kxcam::AllowedHosts("127.0.0.1", 80);
    Expect(kxcam::HostAllowed(port80, "127.0.0.1") && kxcam::HostAllowed(port80, "localhost") &&
               kxcam::HostAllowed(port80, "127.0.0.1:80"),
           "Host: port 80 with or without the port");
    Expect(kxcam::OriginAllowed(port80, "http://127.0.0.1") && kxcam::OriginAllowed(port80, "http://localhost"),
           "Origin: port 80 without the port");
    Expect(!kxcam::HostAllowed(port80, "attacker.example") && !kxcam::OriginAllowed(port80, "http://attacker.example"),
           "port 80: another name is still refused");

    std::string a = kxcam::NewToken(), b = kxcam::NewToken();
    Expect(a.size() == 32 && a.find_first_not_of("0123456789abcdef") == std::string::npos, "a token is 32 hex digits");
    Expect(a != b, "two tokens differ");
    Expect(kxcam::SameToken(a, a), "the token matches itself");
    Expect(!kxcam::SameToken(a, b), "another token does not match");
    Expect(!kxcam::SameToken(a, a.substr(0, 31)), "a prefix does not match");
    Expect(!kxcam::SameToken(a, a + "0"), "a longer text does not match");
    Expect(!kxcam::SameToken(a, ""), "an empty token does not match");
    Expect(!kxcam::SameToken("", ""), "no token is ever valid");
}

struct ValueCase {
    const char *control;
    const char *text;
    bool valid;
};
const ValueCase kValueCases[] = {
    {"gain", "200", true},         {"gain", "-4", true},          {"gain", "2147483647", true},
    {"gain", "2147483648", false}, {"gain", "1e3", false},        {"gain", "0x10", false},
    {"gain", "", false},           {"gain", "1,2", false},        {"gain", " 1", false},
    {"window", "0,0,640,480", true}, {"window", "0,0,640", false}, {"window", "0,0,640,480,1", false},
    {"window", "0,,640,480", false}, {"window", "0,0,640,480,", false},
    {"exposure", "20", true},      {"exposure", "20.5", true},    {"exposure", "0.001", true},
    {"exposure", "20.", false},    {"exposure", ".5", false},     {"exposure", "1e3", false},
    {"exposure", "20.1234567", false}, {"exposure", "NaN", false},
    {"mirror1", "1", true},        {"mirror1", "0", true},        {"mirror1", "on", false},
    {"pixel-format", "Mono8", true}, {"pixel-format", "Mono12", false}, {"pixel-format", "mono8", false},
};

void ValueForms() {
    const std::vector<std::string> formats{"Mono8", "Mono16"};
    for (const ValueCase& c : kValueCases) {
        const kxcam::ViewControl *control = kxcam::FindViewControl(c.control);
        Expect(control != nullptr, std::string("control ") + c.control);
        if (control == nullptr) continue;
        bool valid = kxcam::CheckValue(*control, c.text, formats).empty();
        Expect(valid == c.valid, std::string(c.control) + " \"" + c.text + "\" is " + (c.valid ? "valid" : "refused"));
    }
    Expect(!kxcam::CheckValue(*kxcam::FindViewControl("gain"), std::string(100, '1'), {}).empty(), "a long text");
}

}  // namespace

int main() {
    NewestWins();
    WaitingReaderIsWoken();
    RacingReadersSeeWholeFrames();
    RequestChecks();
    ValueForms();
    if (Failures() != 0) {
        std::fprintf(stderr, "%d failures\n", Failures());
        return 1;
    }
    std::printf("view exchange and checks: all passed\n");
    return 0;
}
