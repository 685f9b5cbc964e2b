// view_exchange_test.cpp - the viewer's frame exchange and request checks, on their own.
//
// A plain program like unpack_test: the exchange's promises over a
// stand-in of the layer's newest-only stream (the newest wins, a frame an
// answer holds is never overwritten, buffers are reused, waits end when
// woken), under a stream and readers racing; and the tables of Host, Origin
// and token cases the server applies.
#include <atomic>
#include <condition_variable>
#include <mutex>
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

// Stands in for the layer's newest-only stream: frame n has every byte n
// (mod 256), so a torn frame (parts of two) shows. Keeps the newest frame
// only, hands out each once, and counts what is held and released.
struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> slots;  // frame data, one slot per frame in flight
    std::vector<kxc_frame> frames;
    // True from the moment Wait hands a slot out until Release gives it back. Deliver passes over
    // such slots, so the bytes behind a handed-out pointer stay as they were.
    std::vector<bool> held;
    int newest = -1;  // slot of the newest frame not handed out
    bool stopped = false;
    uint64_t number = 0;
    int releases = 0;

    // The pool size is fixed here. Wait hands out addresses inside frames, and Release turns them
    // back into an index, so these vectors must not be resized later.
    explicit Stream(size_t pool = 4) : slots(pool), frames(pool), held(pool, false) {}

    // The delivery thread: a frame of bytes into a free slot (none free: dropped).
    void Deliver(size_t bytes, kxc_status status = KXC_OK) {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before a slot is looked for, so a dropped frame still uses up a number and
        // readers see a gap.
        ++number;
        for (size_t i = 0; i < slots.size(); ++i) {
            // The waiting frame's slot is passed over too, and becomes free once a later frame
            // replaces it. With nothing held, frame 1 goes to slot 0, frame 2 to slot 1 and frame
            // 3 to slot 0 again.
            if (held[i] || static_cast<int>(i) == newest) continue;
            slots[i].assign(bytes, static_cast<uint8_t>(number & 0xFF));
            kxc_frame& f = frames[i];
            f = kxc_frame{};
            f.number = number;
            // Must be the steady clock, because the exchange subtracts this stamp from its own
            // steady_clock reading to get the frame's age.
            f.timestamp_ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                       std::chrono::steady_clock::now().time_since_epoch())
                                                       .count());
            f.bytes = status == KXC_OK ? bytes : 0;
            f.status = status;
            // Eight rows whose width follows from the size: 64 bytes make an 8 by 8 picture, 16
            // bytes a 2 by 8 one.
            f.width = static_cast<uint32_t>(bytes / 8);
            f.height = 8;
            f.pfnc = 0x01080001;  // Mono8
            // Taken after the fill above, since assign may move the slot's memory when the size
            // grows.
            f.data = slots[i].data();
            newest = static_cast<int>(i);
            changed.notify_all();
            return;
        }
    }
    // A frame already waiting can still be taken after this, as Wait looks at stopped only when
    // there is no newest frame.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        changed.notify_all();
    }
    void Start() {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = false;
    }
    int Held() {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (bool h : held) n += h ? 1 : 0;
        return n;
    }

    // A ready frame is handed out before the token, the stop flag or the deadline is looked at, so
    // a timeout of 0 works as a poll. With no frame, a fired token comes before stopped, and
    // stopped before the timeout.
    static kxc_status Wait(void *context, uint32_t timeoutMs, kxc_cancel *cancel, const kxc_frame **frame) {
        auto& s = *static_cast<Stream *>(context);
        std::unique_lock<std::mutex> lock(s.mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The stand-in looks at the token now and then; the layer's wait is woken by it.
        while (s.newest < 0) {
            if (cancel != nullptr && kxc_cancel_is_fired(cancel)) return KXC_CANCELLED;
            if (s.stopped) return KXC_STOPPED;
            if (std::chrono::steady_clock::now() >= deadline) return KXC_TIMEOUT;
            // Firing the token does not notify this condition variable, so the short sleep bounds
            // how late a cancel is noticed. A delivery or a stop ends the sleep early.
            s.changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        // Held is set and newest cleared under one lock, so Deliver cannot reuse the slot in
        // between and no second caller gets the same frame.
        s.held[static_cast<size_t>(s.newest)] = true;
        *frame = &s.frames[static_cast<size_t>(s.newest)];
        s.newest = -1;
        return KXC_OK;
    }
    static void Release(void *context, const kxc_frame *frame) {
        auto& s = *static_cast<Stream *>(context);
        std::lock_guard<std::mutex> lock(s.mutex);
        // The slot index is the pointer's distance from the first frame: the address of frames[2]
        // gives 2. It holds only for pointers that came from Wait on this same Stream.
        s.held[static_cast<size_t>(frame - s.frames.data())] = false;
        ++s.releases;
    }
    // Carries a bare pointer to this Stream, which therefore has to outlive every Take that may
    // still ask it.
    kxcam::FrameSource Source() { return kxcam::FrameSource{&Stream::Wait, &Stream::Release, this}; }
};

using Bytes = std::shared_ptr<const std::string>;

// Two counters are told apart throughout: number counts what the stream delivered, sequence counts
// the good frames the exchange copied. The steps build on each other, so adding a delivery or a
// Take shifts the numbers expected further down.
void NewestWins() {
    kxcam::FrameExchange exchange;
    Stream stream;
    exchange.Attach(stream.Source());
    kxcam::FrameHeader header;
    Bytes body;
    Expect(!exchange.Take(0, std::chrono::milliseconds(10), header, body), "no frame before the first");
    for (int n = 1; n <= 3; ++n) stream.Deliver(64);
    Expect(exchange.Take(0, std::chrono::milliseconds(10), header, body), "a frame after three");
    Expect(header.sequence == 1 && header.number == 3 && body->size() == 64 && static_cast<uint8_t>((*body)[0]) == 3,
           "the newest of three");
    Expect(header.width == 8 && header.height == 8 && header.format == "Mono8" && header.significantBits == 8,
           "the frame's facts travel with it, the format named by the layer's table");
    // One release for three deliveries: frames 1 and 2 were replaced before anyone took them, so
    // they were never handed out.
    Expect(stream.Held() == 0 && stream.releases == 1, "the layer's frame is released as soon as it is copied");
    Expect(!exchange.Take(1, std::chrono::milliseconds(10), header, body), "nothing newer than the one taken");
    // A reader behind gets the frame taken last at once, the same bytes.
    kxcam::FrameHeader behind;
    Bytes same;
    // The reader passes 0 while the last sequence is 1, so it counts as behind. Comparing the
    // shared pointers, not the text, shows that no second copy was made.
    Expect(exchange.Take(0, std::chrono::milliseconds(0), behind, same) && same == body && behind.sequence == 1,
           "a reader behind shares the frame taken last");
    stream.Deliver(64);
    Expect(exchange.Take(0, std::chrono::milliseconds(0), behind, same) && behind.sequence == 2 && behind.number == 4,
           "a reader behind gets a newer frame the stream has ready instead");
    // Keeps frame 4 in body. The failed Take below leaves body alone, so the check after the next
    // delivery still looks at this frame.
    body = same;
    // A failed frame brings nothing new, and is released; the good one after it does.
    stream.Deliver(64, -3);
    // Take releases the failed frame and goes on waiting until its 10 ms are over. No sequence is
    // spent on it, which is why the good frame after it, number 6, gets sequence 3.
    Expect(!exchange.Take(2, std::chrono::milliseconds(10), header, body), "a failed frame is no frame");
    Expect(exchange.TakeFailure() == -3 && stream.Held() == 0, "its status is noted and the frame released");
    Expect(exchange.TakeFailure() == KXC_OK, "and told once");
    stream.Deliver(64);
    Expect(static_cast<uint8_t>((*body)[0]) == 4, "the frame taken is the reader's own");
    Expect(exchange.Take(2, std::chrono::milliseconds(10), header, body) && header.sequence == 3 &&
               static_cast<uint8_t>((*body)[0]) == 6,
           "the last frame of a burst is taken");
    // Stopped: a reader waits for the start instead of asking again and again.
    stream.Stop();
    auto start = std::chrono::steady_clock::now();
    Expect(!exchange.Take(3, std::chrono::milliseconds(100), header, body), "nothing while stopped");
    // The source answers "stopped" at once, so the time must be spent asleep inside the exchange.
    // The bound is 90 for a 100 ms timeout to leave a little room in the timing.
    Expect(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(90), "a stopped source is waited out");
    stream.Start();
    // Comes after the stream's own start. A reader parked on a stopped source asks again when this
    // is called; if the stream were still stopped then, it would be parked again until the next
    // start or its timeout.
    exchange.Started();
    stream.Deliver(16);
    Expect(exchange.Take(3, std::chrono::milliseconds(100), header, body) && header.sequence == 4 && body->size() == 16,
           "a frame after the start, of the new size");
}

// Buffers are reused once no answer holds them: taking many frames makes
// a handful, and one still being written is never written over.
void BuffersAreReused() {
    kxcam::FrameExchange exchange;
    Stream stream;
    exchange.Attach(stream.Source());
    kxcam::FrameHeader header;
    Bytes kept;
    stream.Deliver(4096);
    Expect(exchange.Take(0, std::chrono::milliseconds(10), header, kept), "a first frame");
    // A deep copy to compare with at the end; a second pointer would change along with the buffer
    // and prove nothing.
    const std::string copy = *kept;
    const char *data = nullptr;
    // The first frame took sequence 1, so Take(n) asks for the one after n, and the loop ends at
    // sequence 201.
    for (uint64_t n = 1; n <= 200; ++n) {
        // Declared inside the loop so that the reader's share ends with each turn. Held outside,
        // it would keep one more buffer busy during the next Take.
        Bytes body;
        stream.Deliver(4096);
        Expect(exchange.Take(n, std::chrono::milliseconds(10), header, body), "frame " + std::to_string(n));
        if (n == 100) data = body->data();
    }
    Expect(*kept == copy, "a frame an answer still holds is not written over");
    // Three are enough: one stays with kept, one is the exchange's latest frame, and one is free
    // to be written. The last two swap roles with every frame.
    Expect(exchange.buffersMade() <= 3, "a few buffers for 200 frames (" + std::to_string(exchange.buffersMade()) + ")");
    Bytes body;
    stream.Deliver(4096);
    exchange.Take(201, std::chrono::milliseconds(10), header, body);
    // The two buffers in rotation alternate, so this frame may sit in the other one than frame
    // 100's turn did. The count of buffers then shows that no new memory was made.
    Expect(data != nullptr && (body->data() == data || exchange.buffersMade() <= 3), "the same memory again");
}

void WaitingReaderIsWoken() {
    kxcam::FrameExchange exchange;
    Stream stream;
    exchange.Attach(stream.Source());
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stream.Deliver(16);
    });
    kxcam::FrameHeader header;
    Bytes body;
    auto start = std::chrono::steady_clock::now();
    bool got = exchange.Take(0, std::chrono::seconds(5), header, body);
    auto waited = std::chrono::steady_clock::now() - start;
    writer.join();
    Expect(got && header.sequence == 1 && *body == std::string(16, '\1'), "a waiting reader gets the frame");
    // The limit lies far from both the 50 ms delivery and the 5 s timeout, so a slow machine does
    // not blur which of them ended the wait.
    Expect(waited < std::chrono::seconds(2), "and is woken by it, not by its timeout");
    // WakeAll and Detach end a wait at once.
    std::thread waker([&] {
        // Gives the main thread time to enter Take. A Take notes the wake-up count when it begins,
        // so a WakeAll that came earlier would not be counted for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        exchange.WakeAll();
    });
    start = std::chrono::steady_clock::now();
    Expect(!exchange.Take(1, std::chrono::seconds(5), header, body), "woken without a frame");
    waker.join();
    Expect(std::chrono::steady_clock::now() - start < std::chrono::seconds(2), "WakeAll ends the wait");
    std::thread detacher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Blocks until no reader is inside the source's wait. It fires the token to get the reader
        // out, and that reader resets the token on its way.
        exchange.Detach();
    });
    start = std::chrono::steady_clock::now();
    Expect(!exchange.Take(1, std::chrono::milliseconds(300), header, body), "no frame once detached");
    detacher.join();
    stream.Deliver(16);
    // The stream has a frame ready here, and the reader already has sequence 1, so neither a new
    // frame nor the last one may be given.
    Expect(!exchange.Take(1, std::chrono::milliseconds(50), header, body), "a detached source is not asked");
}

// A stream delivering as fast as it can against three readers: no reader
// is handed a torn frame or an older frame after a newer one.
void RacingReadersSeeWholeFrames() {
    kxcam::FrameExchange exchange;
    Stream stream;
    exchange.Attach(stream.Source());
    // Large enough that copying a frame takes a while, which gives an overlapping write a chance
    // to show.
    const size_t size = 256 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, backwards{0}, taken{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            uint64_t last = 0;
            uint64_t lastNumber = 0;
            kxcam::FrameHeader header;
            while (!stop.load()) {
                Bytes body;
                if (!exchange.Take(last, std::chrono::milliseconds(50), header, body)) continue;
                // Each reader keeps its own last sequence, and several readers may get the same
                // frame. For one reader, though, the sequence must grow with every Take and the
                // camera's number must not fall.
                if (header.sequence <= last || header.number < lastNumber) backwards.fetch_add(1);
                last = header.sequence;
                lastNumber = header.number;
                const char first = (*body)[0];
                // The first test catches a header paired with another frame's bytes, the second a
                // buffer mixed from two frames. Only the low byte is compared: frame 257 is filled
                // with 1.
                if (static_cast<uint8_t>(first) != (header.number & 0xFF) ||
                    body->find_first_not_of(first) != std::string::npos)
                    torn.fetch_add(1);
                taken.fetch_add(1);
            }
        });
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) stream.Deliver(size);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before WakeAll, so a woken reader finds it at the top of its loop instead of starting
    // another wait.
    stop.store(true);
    exchange.WakeAll();
    for (auto& t : readers) t.join();
    Expect(torn.load() == 0, "no reader saw a torn frame (" + std::to_string(torn.load()) + ")");
    Expect(backwards.load() == 0, "no reader saw an older frame after a newer one");
    // Without this, the checks above would also pass if the readers had taken nothing at all.
    Expect(taken.load() > 10, "the readers took frames (" + std::to_string(taken.load()) + ")");
    Expect(stream.Held() == 0, "no layer frame is left held");
}

struct HostCase {
    const char *name;
    const char *address;
    const char *host;
    bool allowed;
};
// All rows use port 8080. The Host text has to match as a whole apart from case, port included, so
// a name that merely begins with localhost is refused. The name localhost counts only when the
// address served is loopback.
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
    // Equal texts are not enough: two empty ones are refused, so a token that was never set cannot
    // be matched by a request that brings none.
    Expect(!kxcam::SameToken("", ""), "no token is ever valid");
}

struct ValueCase {
    const char *control;
    const char *text;
    bool valid;
};
// The gain rows sit on both sides of the largest signed 32-bit number. Exposure needs digits on
// both sides of the point and refuses seven decimals. A pixel format must be spelled exactly as in
// the list handed to the check, case included.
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
        // The missing control is already recorded as a failure; going on would dereference null,
        // and the remaining rows can still be checked.
        if (control == nullptr) continue;
        // CheckValue answers with a text, and an empty one means the value is accepted.
        bool valid = kxcam::CheckValue(*control, c.text, formats).empty();
        Expect(valid == c.valid, std::string(c.control) + " \"" + c.text + "\" is " + (c.valid ? "valid" : "refused"));
    }
    Expect(!kxcam::CheckValue(*kxcam::FindViewControl("gain"), std::string(100, '1'), {}).empty(), "a long text");
}

}  // namespace

// Every test runs even after a failure, and the shared count decides the exit code, so one run
// shows all that is broken.
int main() {
    NewestWins();
    BuffersAreReused();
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
