// What the AVIFile objects hold, shared by the files of this folder only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw.h"

// One frame chunk of the movi list, kept so that an interrupted file can get its index.
struct PelmoAviChunk {
    int64_t offset;  // of the chunk header, from the start of the file
    uint32_t size;   // of the data
    bool key;
};

struct IAVIFile {
    std::atomic<ULONG> refs{1};
    std::mutex mutex;  // every member below, for the file and its streams
    int fd = -1;
    AVISTREAMINFOA info{};
    bool hasStream = false;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    bool headerWritten = false;
    // A write failed (a full disk): nothing more is written, and the file is finished
    // from what was written before.
    bool failed = false;
    int64_t goodEnd = 0;  // the end of the last whole frame
    std::vector<PelmoAviChunk> chunks;
    IAVIStream* writer = nullptr;  // the stream whose format was set; frames go there
};

struct IAVIStream {
    std::atomic<ULONG> refs{1};
    IAVIFile* file = nullptr;
    IAVIStream* source = nullptr;          // the stream a compressed stream writes to
    const PelmoVfwCodec* codec = nullptr;  // null: the raw stream
    AVICOMPRESSOPTIONS options{};
    // Set with the format.
    int width = 0, height = 0, stride = 0;
    bool bottomUp = true;
    std::vector<BYTE> formatBlock;
    uint32_t palette[256] = {};
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t pts = 0;
};

// Bytes the next writes may still add (-1: no limit); the test hook of a full disk.
extern std::atomic<long long> g_pelmoAviWriteLimit;

// encode.cpp
HRESULT PelmoAviOpenEncoder(IAVIStream* stream, const PelmoVfwCodec* codec,
                            AVCodecParameters* parameters);
HRESULT PelmoAviWriteFrame(IAVIFile* file, IAVIStream* stream, const BYTE* pixels, bool key);
void PelmoAviDrainEncoder(IAVIStream* stream);

// avi_repair.cpp
// After the header is written: the stream's format block says what the platform's would.
HRESULT PelmoAviPatchHeader(IAVIFile* file, IAVIStream* stream, const PelmoVfwCodec* codec);
// Ends the file: the muxer's trailer, or for a file whose writing failed, sizes, counts and
// an index for the frames before the failure.
void PelmoAviFinish(IAVIFile* file);
