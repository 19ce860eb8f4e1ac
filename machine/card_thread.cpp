#include "machine/card_thread.h"

#include "machine/card_video.h"

namespace machine {

CardThread::CardThread(std::vector<CardVideo*> videos) : videos_(std::move(videos)) {
    thread_ = std::thread([this] { Run(); });
}

CardThread::~CardThread() { Stop(); }

void CardThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CardThread::Running() const {
    std::lock_guard lock(mutex_);
    return !stop_;
}

uint64_t CardThread::Rounds() const {
    std::lock_guard lock(mutex_);
    return rounds_;
}

void CardThread::Run() {
    // Against the monotonic clock: a late wake-up only makes the next round longer,
    // since every update runs up to its card's own present.
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        for (CardVideo* video : videos_) video->Update();
        std::unique_lock lock(mutex_);
        ++rounds_;
        next += kPeriod;
        auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // do not race to catch up after a stall
        if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
    }
}

}  // namespace machine
