// How a compressor's options become an FFmpeg encoder's settings (codecs.cpp).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/vfw/codecs.h"

// Sets up context (size, time base, pixel format already set) for codec from options;
// private settings go to dictionary. FALSE when the encoder cannot take them.
bool PelmoVfwConfigureEncoder(const PelmoVfwCodec& codec, const AVICOMPRESSOPTIONS& options,
                              AVCodecContext* context, AVDictionary** dictionary);
