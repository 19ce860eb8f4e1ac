#include "engine/capture_thread.h"

#include "engine/tv_engine.h"

PelmoCaptureThread::PelmoCaptureThread(PelmoTvEngine* theEngine, PelmoThreadList* owner)
    : PelmoWinThread(owner), engine(theEngine) {}

PelmoCaptureThread::~PelmoCaptureThread() = default;

BOOL PelmoCaptureThread::WorkStep() {
    engine->CaptureStep();
    return FALSE;
}
