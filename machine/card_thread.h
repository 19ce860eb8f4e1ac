// The card thread: brings every card's video side up to the present every
// millisecond or so, as a real card's DMA runs whether or not the program looks, so
// memory is written even when nobody polls. Polls still catch up on their own (the
// lazy path): both go through CardVideo::Update under the card's one lock, and the
// thread runs no code outside the machine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace machine {

class CardVideo;

class CardThread {
public:
    static constexpr std::chrono::microseconds kPeriod{1000};

    // Starts at once; the videos must outlive this object (or its Stop()).
    explicit CardThread(std::vector<CardVideo*> videos);
    ~CardThread();
    CardThread(const CardThread&) = delete;
    CardThread& operator=(const CardThread&) = delete;

    // Ends the thread (waits for its round in progress); idempotent.
    void Stop();
    bool Running() const;
    // Rounds done so far.
    uint64_t Rounds() const;

private:
    void Run();

    std::vector<CardVideo*> videos_;
    mutable std::mutex mutex_;  // never held while a card is updated
    std::condition_variable wake_;
    bool stop_ = false;
    uint64_t rounds_ = 0;
    std::thread thread_;
};

}  // namespace machine
