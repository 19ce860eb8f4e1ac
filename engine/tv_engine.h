// PelmoTvEngine: the capture chip turned into a television. It sets the chip up to
// store raw PAL samples of every frame into its sample buffer, keeps the user's
// horizontal adjustment, tunes channels from its list, and in CaptureStep (run by the
// capture thread) centres, decodes, shows and records each new frame. It is also the
// recorder and the channel list, its two bases.
#pragma once

#include <memory>

#include "channels/channel_list.h"
#include "engine/avi_writer.h"
#include "hw/capture_chip.h"
#include "hw/dma_memory.h"
#include "platform/fw/afx.h"
#include "platform/fw/csync.h"
#include "platform/gdi/gdi.h"

class PelmoOsd;
class PelmoRecordingTimer;

// The frame buffer: header, grey palette, then the 360 x 288 bottom-up pixels.
constexpr DWORD kFrameFormatBytes = 1064;
constexpr DWORD kFrameBufferBytes = 104744;

// The chip's nominal sampling clock, and where the picture lies in the window.
constexpr int kNominalPllFrequency = 35438450;
constexpr int kNominalTotalLines = 625;

// What the capture loop has seen, for tools, tests and benchmarks.
struct PelmoCaptureStats {
    long processed;       // frames decoded and shown
    long skipped;         // frames the counter says passed between processed ones
    long deadBand;        // processed frames whose sync edge lay in the centering dead band
    int lastEdge;         // the edge index of the latest processed frame
    long recordFailures;  // frames the recorder failed to write (a full disk, say)
};

class PelmoTvEngine : public PelmoTvAviWriter, public PelmoChannelList {
public:
    // Sets capture up on chip, drawing at (x, y) in videoWindow; the chip outlives the
    // engine. A null window draws nothing (the picture is still decoded and recorded).
    //
    // The DMA blocks come from the chip, which ends the program when none is left.
    // Should the chip be unable to reach them (the program writer refuses a block
    // whose pieces would run past 4 GiB), the engine says so in a warning box, gives
    // both blocks back and leaves the chip's DMA off rather than start it on a program
    // that was never written: the program then runs without a picture.
    PelmoTvEngine(PelmoCaptureChip* chip, HWND videoWindow, int x, int y);
    ~PelmoTvEngine() override;

    PelmoTvEngine(const PelmoTvEngine&) = delete;
    PelmoTvEngine& operator=(const PelmoTvEngine&) = delete;

    // The 1,064-byte format block followed by the pixels (the recorder's stream format).
    BYTE* GetFrameBuffer();
    PelmoCaptureChip* GetChip();
    PelmoOsd* GetOsd();
    PelmoRecordingTimer* GetTimer();
    // The engine's mutex, which the window takes itself around GetFrameBuffer and Open.
    CMutex* GetMutex() { return &engineMutex; }

    // One poll of the capture loop: a new even-field pass is centred, decoded, drawn
    // and recorded; then 2 ms of sleep, all under the engine mutex.
    void CaptureStep();
    // Writes the DMA program into riscBuffer, aimed at sampleBuffer (construction only).
    BOOL BuildDmaProgram();

    // The PLL frequency in Hz: set, moved by 20 Hz steps, read back.
    int StepHAdjust(int steps);
    int SetHAdjust(int hz);
    int GetHAdjust();
    // Lines per frame, kept by the chip.
    int StepVAdjust(int delta);
    int SetVAdjust(int lines);
    int GetVAdjust();
    // Tunes the channel at index; FALSE (and nothing tuned) past the list's end.
    BOOL SelectChannel(int index);

    PelmoCaptureStats GetCaptureStats();
    // The sample buffer as the chip last filled it (DMA_FRAME_BUFFER_SIZE bytes), or
    // null when the engine holds none.
    const BYTE* GetSamples();

private:
    void Center(const BYTE* samples);
    void DrawFrame(const BYTE* samples, BOOL invert);

    int hAdjust;
    CMutex engineMutex;
    PelmoCaptureChip* chip;
    std::unique_ptr<PelmoOsd> osd;
    std::unique_ptr<PelmoRecordingTimer> timer;
    HWND videoWindow;
    DmaBuffer sampleBuffer;
    DmaBuffer riscBuffer;
    BOOL inversionTest;
    BOOL autoCenter;
    std::unique_ptr<BYTE[]> frameBuffer;
    RECT videoRect;
    int centeredFrequency;
    int lastFieldCount;
    PelmoCaptureStats stats;
};
