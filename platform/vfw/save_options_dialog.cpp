// The "Video Compression" dialog.
#include "platform/vfw/save_options_dialog.h"

#include "platform/vfw/codecs.h"

AVICOMPRESSOPTIONS PelmoVfwOptionsFromChoice(const AVICOMPRESSOPTIONS& start,
                                             const PelmoVfwCodec& codec, DWORD quality,
                                             bool keyFrames, DWORD keyFrameEvery, bool dataRate,
                                             DWORD kilobytesPerSecond) {
    AVICOMPRESSOPTIONS options = start;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = codec.fccHandler;
    if (codec.hasQuality) options.dwQuality = quality > ICQUALITY_HIGH ? ICQUALITY_HIGH : quality;
    options.dwFlags = AVICOMPRESSF_VALID;
    if (codec.hasKeyFrames && keyFrames && keyFrameEvery > 0) {
        options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
        options.dwKeyFrameEvery = keyFrameEvery;
    }
    if (codec.hasDataRate && dataRate && kilobytesPerSecond > 0) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        options.dwBytesPerSecond = kilobytesPerSecond * 1024;
    }
    // No compressor here keeps a format or private parameters.
    options.lpFormat = options.cbFormat = 0;
    options.lpParms = options.cbParms = 0;
    return options;
}

INT_PTR PelmoRunVideoCompressionDialog(HWND owner, UINT flags, AVICOMPRESSOPTIONS* options) {
    (void)owner;
    (void)flags;
    (void)options;
    // The dialog needs the dialog manager and the controls; until they are there the
    // choice cannot be shown, which the caller takes as a failure.
    return AVIERR_UNSUPPORTED;
}
