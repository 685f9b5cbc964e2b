// frame_feed.h - one reader of the frame exchange that answers every waiting frame request with the same copy.
#ifndef KXCAM_VIEW_FRAME_FEED_H
#define KXCAM_VIEW_FRAME_FEED_H

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "view/frame_exchange.h"

namespace kxcam {

struct FeedFrame {
    FrameHeader header;
    std::shared_ptr<const std::string> bytes;
};

// A frame request waits here without a thread of its own: one watcher
// thread takes each new frame once, for the lowest "after" of the requests
// waiting, and every request that frame is newer for gets the same bytes.
// So a thousand waiting requests cost one copy of each frame and no server
// thread, and a request waits no longer than its own timeout. The bytes
// are the exchange's reused buffer, shared by every answer of that frame.
class FrameFeed {
public:
    // take: waits up to timeout for a frame above after (the exchange's
    // Take); wake: ends such a wait early (the exchange's WakeAll).
    using Take = std::function<bool(uint64_t after, std::chrono::milliseconds timeout, FrameHeader&,
                                    std::shared_ptr<const std::string>&)>;
    using Wake = std::function<void()>;
    // frame is null when none came within the wait.
    using Answer = std::function<void(const FeedFrame *frame)>;
    using Alive = std::function<bool()>;

    FrameFeed(boost::asio::io_context& io, std::chrono::milliseconds wait, Take take, Wake wake);
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // io thread: answer gets the first frame above after, or null once the
    // wait is over. A request whose alive turns false (its client went) is
    // dropped unanswered.
    void Wait(uint64_t after, Answer answer, Alive alive);
    // Ends the watcher and forgets every waiting request (io thread, or once io stopped).
    void Stop();

private:
    struct Waiter {
        uint64_t after;
        Answer answer;
        Alive alive;
        boost::asio::steady_timer timer;
        std::list<std::shared_ptr<Waiter>>::iterator place;
        bool done = false;
    };

    void Watch();                          // the watcher thread
    void Deliver(const FeedFrame& frame);  // io thread
    void Finish(const std::shared_ptr<Waiter>& waiter, const FeedFrame *frame);
    void Retarget();                       // io thread: tells the watcher the lowest after waiting

    boost::asio::io_context& io_;
    const std::chrono::milliseconds wait_;
    Take take_;
    Wake wake_;
    std::list<std::shared_ptr<Waiter>> waiters_;  // io thread only

    std::mutex mutex_;  // guards the fields below, shared by the io thread and the watcher
    std::condition_variable changed_;
    std::optional<uint64_t> wanted_;  // the lowest after waiting; none: nobody waits
    uint64_t generation_ = 0;         // counts changes of wanted_ by the io thread
    std::optional<uint64_t> taking_;  // the after the watcher is waiting for now
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace kxcam

#endif
