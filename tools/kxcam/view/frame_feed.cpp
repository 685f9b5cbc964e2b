// frame_feed.cpp - the watcher thread and the waiting frame requests it answers.
#include "view/frame_feed.h"

#include <boost/asio/post.hpp>

namespace kxcam {

FrameFeed::FrameFeed(boost::asio::io_context& io, std::chrono::milliseconds wait, Take take, Wake wake)
    : io_(io), wait_(wait), take_(std::move(take)), wake_(std::move(wake)), watcher_([this] { Watch(); }) {}

FrameFeed::~FrameFeed() { Stop(); }

void FrameFeed::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) {
        wake_();
        watcher_.join();
    }
    for (auto& waiter : waiters_) {
        waiter->done = true;
        waiter->timer.cancel();
    }
    waiters_.clear();
}

void FrameFeed::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || wanted_.has_value(); });
        if (stopping_) return;
        const uint64_t after = *wanted_;
        const uint64_t generation = generation_;
        taking_ = after;
        lock.unlock();
        FeedFrame frame;
        std::shared_ptr<const std::string> bytes;
        const bool got = take_(after, wait_, frame.header, bytes);
        lock.lock();
        taking_.reset();
        if (!got) continue;
        // Every request waiting for less than this frame gets it; the rest
        // wait for a newer one, which the io thread asks for once it has
        // answered these.
        if (generation_ == generation) wanted_.reset();
        frame.bytes = std::move(bytes);
        boost::asio::post(io_, [this, frame = std::move(frame)] { Deliver(frame); });
    }
}

void FrameFeed::Wait(uint64_t after, Answer answer, Alive alive) {
    auto waiter = std::make_shared<Waiter>(Waiter{after, std::move(answer), std::move(alive),
                                                  boost::asio::steady_timer(io_), {}, false});
    waiters_.push_back(waiter);
    waiter->place = std::prev(waiters_.end());
    waiter->timer.expires_after(wait_);
    waiter->timer.async_wait([this, weak = std::weak_ptr<Waiter>(waiter)](const boost::system::error_code& ec) {
        auto w = weak.lock();
        if (ec || !w || w->done) return;
        Finish(w, nullptr);
        Retarget();
    });
    Retarget();
}

void FrameFeed::Finish(const std::shared_ptr<Waiter>& waiter, const FeedFrame *frame) {
    waiter->done = true;
    waiter->timer.cancel();
    waiters_.erase(waiter->place);
    if (waiter->alive()) waiter->answer(frame);
}

void FrameFeed::Deliver(const FeedFrame& frame) {
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        std::shared_ptr<Waiter> w = *it++;
        if (w->after < frame.header.sequence) Finish(w, &frame);
    }
    Retarget();
}

void FrameFeed::Retarget() {
    std::optional<uint64_t> lowest;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        std::shared_ptr<Waiter> w = *it++;
        if (!w->alive()) {
            Finish(w, nullptr);
            continue;
        }
        if (!lowest || w->after < *lowest) lowest = w->after;
    }
    bool interrupt = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        wanted_ = lowest;
        ++generation_;
        // The watcher waits for a frame above a higher number than a new
        // request needs: that request may have its frame already.
        interrupt = taking_ && lowest && *lowest < *taking_;
    }
    changed_.notify_one();
    if (interrupt) wake_();
}

}  // namespace kxcam
