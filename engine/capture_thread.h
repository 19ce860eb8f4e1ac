// PelmoCaptureThread: the worker thread that runs the engine's capture loop, one
// CaptureStep after another, until the window that started it stops it.
#pragma once

#include "util/worker_thread.h"

class PelmoTvEngine;

class PelmoCaptureThread : public PelmoWinThread {
public:
    PelmoCaptureThread(PelmoTvEngine* engine, PelmoThreadList* owner);
    ~PelmoCaptureThread() override;

    // One capture step; never ends the loop by itself.
    BOOL WorkStep() override;

private:
    PelmoTvEngine* engine;
};
