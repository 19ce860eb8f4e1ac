// The installed compressors: FFmpeg encoders that the AVI muxer accepts and that keep up
// with a recorder writing a 360 x 288 grey frame every 45 ms on the capture thread. Each is
// addressed by its four-character code, as the platform's compressors are; the table,
// the pixel formats the grey picture is converted to and the option mapping live in
// codecs.cpp and nowhere else.
#pragma once

#include "platform/vfw/vfw.h"

struct PelmoVfwCodec {
    FOURCC fccHandler;        // what the options name
    FOURCC fccTag;            // what the file's stream header and format say
    const char* name;         // the text the compression dialog lists
    const char* encoder;      // the FFmpeg encoder, null for full frames
    const char* pixelFormat;  // what the grey picture is converted to
    bool hasQuality;          // dwQuality means something
    bool hasKeyFrames;        // dwKeyFrameEvery means something
    bool hasDataRate;         // dwBytesPerSecond means something
    bool keepsPalette;        // the format block carries the grey palette
};

// The compressors this FFmpeg has, full frames first; the list does not change while the
// process runs.
int PelmoVfwCodecCount();
const PelmoVfwCodec* PelmoVfwCodecAt(int index);
// fccHandler 0 and 'DIB ' are full frames; the match ignores letter case, as the
// platform's does. Null when no installed compressor has the code.
const PelmoVfwCodec* PelmoVfwFindCodec(FOURCC fccHandler);
