// The rules every chip component keeps: its mutex is taken, through the message-pumping
// wait, before any register is touched; and a register operation changes only its own
// bits, whatever the chip holds in the others.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "hw/chip_capture.h"
#include "hw/chip_clock.h"
#include "hw/chip_decoder.h"
#include "hw/chip_gpio.h"
#include "hw/chip_i2c.h"
#include "hw/chip_scaler.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/window.h"
#include "tests/hw/chip_fixture.h"

namespace {

// The components with their mutexes in reach.
struct Decoder : PelmoVideoDecoder {
    CMutex& Mutex() { return decoderMutex; }
};
struct Scaler : PelmoScaler {
    CMutex& Mutex() { return scalerMutex; }
};
struct ColorFormat : PelmoColorFormat {
    CMutex& Mutex() { return colorFormatMutex; }
};
struct Gpio : PelmoGpioPort {
    CMutex& Mutex() { return gpioMutex; }
};
struct AudioMux : PelmoAudioMux {
    CMutex& Mutex() { return audioMutex; }
};
struct Vbi : PelmoVbiControl {
    CMutex& Mutex() { return vbiMutex; }
};
struct Risc : PelmoRiscControl {
    CMutex& Mutex() { return riscMutex; }
};
struct Bus : PelmoI2cBus {
    CMutex& Mutex() { return busMutex; }
};
struct Tuner : PelmoTuner {
    CMutex& Mutex() { return tunerMutex; }
};

// Holds a mutex on a thread of its own until told to let go, or for at most three
// seconds, so that an operation that never dispatches its messages fails instead of
// hanging.
class Holder {
public:
    explicit Holder(CMutex& mutex)
        : release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          held_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this, &mutex] {
            CSingleLock lock(&mutex, TRUE);
            SetEvent(held_);
            timedOut_ = WaitForSingleObject(release_, 3000) == WAIT_TIMEOUT;
            lock.Unlock();
        });
        WaitForSingleObject(held_, INFINITE);
    }
    ~Holder() {
        SetEvent(release_);
        thread_.join();
        CloseHandle(release_);
        CloseHandle(held_);
    }
    HANDLE ReleaseEvent() const { return release_; }
    bool TimedOut() const { return timedOut_; }  // after the operation returned

private:
    HANDLE release_;
    HANDLE held_;
    std::atomic<bool> timedOut_{false};
    std::thread thread_;
};

// A posted WM_APP, dispatched while the operation waits, notes how many register
// accesses had happened by then and lets the holder go.
const std::vector<ChipTest::Access>* g_log = nullptr;
HANDLE g_release = nullptr;
int g_dispatched = 0;
std::size_t g_accessesAtRelease = 0;

LRESULT CALLBACK ReleaseProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_APP) {
        ++g_dispatched;
        g_accessesAtRelease = g_log->size();
        SetEvent(g_release);
    }
    return 0;
}

using DisciplineTest = ChipTest;

TEST_F(DisciplineTest, EachComponentWaitsForItsMutexWhileDispatching) {
    Decoder decoder;
    Scaler scaler;
    ColorFormat colorFormat;
    Gpio gpio;
    AudioMux audioMux;
    Vbi vbi;
    Risc risc;
    Bus bus;
    Tuner tuner;
    struct Case {
        const char* component;
        CMutex& mutex;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"decoder", decoder.Mutex(), [&] { decoder.SetPllFrequency(35438450); }},
        {"scaler", scaler.Mutex(), [&] { scaler.SetOutputSize(360, 288); }},
        {"colour format", colorFormat.Mutex(), [&] { colorFormat.SetColorFormat(14); }},
        {"GPIO", gpio.Mutex(), [&] { gpio.SetGpioOutputEnable(0xF); }},
        {"audio mux", audioMux.Mutex(), [&] { audioMux.SelectAudioSource(3); }},
        {"VBI", vbi.Mutex(), [&] { vbi.SetExtendedFrame(TRUE); }},
        {"RISC", risc.Mutex(), [&] { risc.SetProgramAddress(0x1000); }},
        {"bus", bus.Mutex(), [&] { bus.Start(); }},
        {"tuner", tuner.Mutex(), [&] { tuner.SetFrequency(175250000); }},
    };
    HWND window = PelmoCreateBareWindow(&ReleaseProc);
    ASSERT_NE(window, nullptr);
    g_log = &log;
    for (const Case& c : cases) {
        Holder holder(c.mutex);
        g_release = holder.ReleaseEvent();
        g_dispatched = 0;
        g_accessesAtRelease = 0;
        log.clear();
        ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
        c.operation();
        EXPECT_FALSE(holder.TimedOut()) << c.component << ": the message was not dispatched";
        EXPECT_EQ(g_dispatched, 1) << c.component;
        EXPECT_EQ(g_accessesAtRelease, 0u) << c.component << ": registers touched while locked out";
        EXPECT_FALSE(Writes().empty()) << c.component;
    }
    g_log = nullptr;
    PelmoDestroyBareWindow(window);
}

// Whether another thread could take a component's mutex, asked at every reading of the
// clock the operation's waits make; the operation must hold it throughout, also between
// the nested steps it calls.
// One thread of its own answers each question, so asking costs a hand-over, not a thread.
class Prober {
public:
    Prober() : thread_([this] { Run(); }) {}
    ~Prober() {
        {
            std::lock_guard lock(mu_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Whether another thread could take mutex right now.
    bool IsFree(CMutex* mutex) {
        std::unique_lock lock(mu_);
        asked_ = mutex;
        answered_ = false;
        cv_.notify_all();
        cv_.wait(lock, [this] { return answered_; });
        return free_;
    }

private:
    void Run() {
        std::unique_lock lock(mu_);
        for (;;) {
            cv_.wait(lock, [this] { return quit_ || asked_ != nullptr; });
            if (quit_) return;
            CSingleLock probe(asked_, FALSE);
            free_ = probe.Lock(0);
            if (free_) probe.Unlock();
            asked_ = nullptr;
            answered_ = true;
            cv_.notify_all();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    CMutex* asked_ = nullptr;
    bool answered_ = false, free_ = false, quit_ = false;
    std::thread thread_;
};

std::atomic<long long> g_probeCount{0};
Prober* g_prober = nullptr;
CMutex* g_probed = nullptr;
int g_readings = 0, g_freeAtReading = 0;
BOOL ProbingCount(LARGE_INTEGER* value) {
    value->QuadPart = g_probeCount.fetch_add(50);
    if (g_probed != nullptr) {
        ++g_readings;
        if (g_prober->IsFree(g_probed)) ++g_freeAtReading;
    }
    return TRUE;
}
BOOL MicrosecondCounterFrequency(LARGE_INTEGER* value) {
    value->QuadPart = 1000000;
    return TRUE;
}

TEST_F(DisciplineTest, SequencesHoldTheirMutexFromFirstStepToLast) {
    Bus bus;
    Tuner tuner;
    tuner.ResetBus();
    bus.Start();  // so that the byte is acknowledged and costs no line wait
    struct Case {
        const char* what;
        CMutex& mutex;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"byte", bus.Mutex(), [&] { bus.WriteByte(0xA5); }},
        {"tuning", tuner.Mutex(), [&] { tuner.SetFrequency(175250000); }},
    };
    Prober prober;
    g_prober = &prober;
    for (const Case& c : cases) {
        PelmoSetPerformanceCounterForTest(ProbingCount, MicrosecondCounterFrequency);
        g_readings = g_freeAtReading = 0;
        g_probed = &c.mutex;
        c.operation();
        g_probed = nullptr;
        PelmoSetPerformanceCounterForTest(nullptr, nullptr);
        EXPECT_GT(g_readings, 10) << c.what;
        EXPECT_EQ(g_freeAtReading, 0) << c.what;
    }
}

// Bits the operation does not own are set in the chip; every write the operation makes
// to that register must carry them unchanged.
TEST_F(ChipTest, OperationsKeepTheBitsTheyDoNotOwn) {
    PelmoVideoDecoder decoder;
    PelmoCaptureControl capture;
    PelmoGpioPort gpio;
    struct Case {
        const char* what;
        DWORD offset, foreign;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"input mux", machine::bt::IFORM, 0x80, [&] { decoder.SetInputMux(2); }},
        {"video format", machine::bt::IFORM, 0x80, [&] { decoder.SetVideoFormat(3); }},
        {"crystal", machine::bt::IFORM, 0x80, [&] { decoder.SetCrystal(2); }},
        {"timing clock", machine::bt::TGCTRL, 0xE7, [&] { decoder.SetTimingClock(1); }},
        {"total lines", machine::bt::VTOTAL_HI, 0xFC, [&] { decoder.SetTotalLines(625); }},
        {"RISC on", machine::bt::GPIO_DMA_CTL, 0xFC, [&] { capture.SetRiscEnable(TRUE); }},
        {"RISC off", machine::bt::GPIO_DMA_CTL, 0xFC, [&] { capture.SetRiscEnable(FALSE); }},
        {"FIFO on", machine::bt::GPIO_DMA_CTL, 0xFC, [&] { capture.SetFifoEnable(TRUE); }},
        {"FIFO off", machine::bt::GPIO_DMA_CTL, 0xFC, [&] { capture.SetFifoEnable(FALSE); }},
        {"PLL XCI", machine::bt::PLL_XCI, 0xFFFFFF00, [&] { decoder.SetPllFrequency(35438450); }},
        {"PLL F low", machine::bt::PLL_F_LO, 0xFFFFFF00,
         [&] { decoder.SetPllFrequency(35438450); }},
        {"PLL F high", machine::bt::PLL_F_HI, 0xFFFFFF00,
         [&] { decoder.SetPllFrequency(35438450); }},
        {"GPIO outputs", machine::bt::GPIO_OUT_EN, 0xFF000000,
         [&] { gpio.SetGpioOutputEnable(0xF); }},
    };
    for (const Case& c : cases) {
        Hold(c.offset, c.foreign);
        log.clear();
        c.operation();
        int writes = 0;
        for (const Access& a : Writes()) {
            if (a.offset != c.offset) continue;
            ++writes;
            EXPECT_EQ(a.value & c.foreign, c.foreign) << c.what;
        }
        EXPECT_GT(writes, 0) << c.what;
        Hold(c.offset, 0);
    }
}

}  // namespace
