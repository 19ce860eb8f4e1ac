#include "platform/vfw/codecs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "platform/vfw/codec_setup.h"

namespace {

#define FCC(s) mmioFOURCC((s)[0], (s)[1], (s)[2], (s)[3])

// Full frames first; every other entry encodes a 360 x 288 grey frame in well under
// 10 ms on an ordinary machine (bench/platform/vfw measures them).
// clang-format off
const std::array kCandidates = {
    //            handler     tag         name                          encoder      pixels    Q      K      D      palette
    PelmoVfwCodec{FCC("DIB "), 0u, "Full Frames (Uncompressed)", nullptr, "pal8", false, false, false, true},
    PelmoVfwCodec{FCC("MJPG"), FCC("MJPG"), "Motion JPEG", "mjpeg", "yuvj420p", true, false, false, false},
    PelmoVfwCodec{FCC("FMP4"), FCC("FMP4"), "MPEG-4 Part 2", "mpeg4", "yuv420p", true, true, true, false},
    PelmoVfwCodec{FCC("XVID"), FCC("XVID"), "Xvid MPEG-4", "libxvid", "yuv420p", true, true, true, false},
    PelmoVfwCodec{FCC("MP42"), FCC("MP42"), "Microsoft MPEG-4 Version 2", "msmpeg4v2", "yuv420p", true, true, true, false},
    PelmoVfwCodec{FCC("MP43"), FCC("MP43"), "Microsoft MPEG-4 Version 3", "msmpeg4", "yuv420p", true, true, true, false},
    PelmoVfwCodec{FCC("WMV1"), FCC("WMV1"), "Windows Media Video 7", "wmv1", "yuv420p", true, true, true, false},
    PelmoVfwCodec{FCC("WMV2"), FCC("WMV2"), "Windows Media Video 8", "wmv2", "yuv420p", true, true, true, false},
    PelmoVfwCodec{FCC("H264"), FCC("H264"), "H.264 (x264)", "libx264", "gray", true, true, true, false},
    PelmoVfwCodec{FCC("FFV1"), FCC("FFV1"), "FFV1 Lossless", "ffv1", "gray", false, true, false, false},
    PelmoVfwCodec{FCC("FFVH"), FCC("FFVH"), "Huffyuv FFmpeg Variant Lossless", "ffvhuff", "gray", false, false, false, false},
    PelmoVfwCodec{FCC("HFYU"), FCC("HFYU"), "Huffyuv Lossless", "huffyuv", "yuv422p", false, false, false, false},
    PelmoVfwCodec{FCC("MAGY"), FCC("MAGY"), "MagicYUV Lossless", "magicyuv", "gray", false, false, false, false},
    PelmoVfwCodec{FCC("ULY0"), FCC("ULY0"), "Ut Video Lossless", "utvideo", "yuv420p", false, false, false, false},
    PelmoVfwCodec{FCC("ZMBV"), FCC("ZMBV"), "Zip Motion Blocks Video", "zmbv", "pal8", false, true, false, true},
    PelmoVfwCodec{FCC("MPNG"), FCC("MPNG"), "PNG Lossless", "png", "gray", false, false, false, false},
    PelmoVfwCodec{FCC("MJLS"), FCC("MJLS"), "JPEG-LS Lossless", "jpegls", "gray", false, false, false, false},
};
// clang-format on

#undef FCC

// The encoder exists in this FFmpeg and takes the pixel format.
bool Installed(const PelmoVfwCodec& codec) {
    if (codec.encoder == nullptr) return true;
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
    if (encoder == nullptr) return false;
    const AVPixelFormat format = av_get_pix_fmt(codec.pixelFormat);
    if (format == AV_PIX_FMT_NONE || encoder->pix_fmts == nullptr) return false;
    for (const AVPixelFormat* p = encoder->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == format) return true;
    return false;
}

const std::vector<const PelmoVfwCodec*>& InstalledCodecs() {
    static const std::vector<const PelmoVfwCodec*> codecs = [] {
        std::vector<const PelmoVfwCodec*> list;
        for (const PelmoVfwCodec& codec : kCandidates)
            if (Installed(codec)) list.push_back(&codec);
        return list;
    }();
    return codecs;
}

FOURCC Lower(FOURCC fcc) {
    FOURCC out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<FOURCC>(std::tolower(static_cast<int>((fcc >> shift) & 0xFF))) << shift;
    return out;
}

// The platform's 0 ... 10,000 scale; out-of-range values (the "default" -1 among them)
// stand for the compressors' usual default.
DWORD Quality(const AVICOMPRESSOPTIONS& options) {
    return options.dwQuality <= ICQUALITY_HIGH ? options.dwQuality : 7500;
}

}  // namespace

int PelmoVfwCodecCount() { return static_cast<int>(InstalledCodecs().size()); }

const PelmoVfwCodec* PelmoVfwCodecAt(int index) {
    const auto& codecs = InstalledCodecs();
    if (index < 0 || index >= static_cast<int>(codecs.size())) return nullptr;
    return codecs[static_cast<size_t>(index)];
}

const PelmoVfwCodec* PelmoVfwFindCodec(FOURCC fccHandler) {
    const auto& codecs = InstalledCodecs();
    if (fccHandler == 0) return codecs.front();
    for (const PelmoVfwCodec* codec : codecs)
        if (Lower(codec->fccHandler) == Lower(fccHandler)) return codec;
    return nullptr;
}

bool PelmoVfwConfigureEncoder(const PelmoVfwCodec& codec, const AVICOMPRESSOPTIONS& options,
                              AVCodecContext* context, AVDictionary** dictionary) {
    // One packet for every frame, at once: the AVI index pairs them, and a recording
    // that stops must not leave frames inside the encoder.
    context->max_b_frames = 0;
    context->thread_count = 1;
    const bool dataRate = codec.hasDataRate && (options.dwFlags & AVICOMPRESSF_DATARATE) != 0 &&
                          options.dwBytesPerSecond > 0;
    const bool keyFrames = codec.hasKeyFrames && (options.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0 &&
                           options.dwKeyFrameEvery > 0;
    context->gop_size = keyFrames
                            ? static_cast<int>(std::min<DWORD>(options.dwKeyFrameEvery, 10000))
                            : (codec.hasKeyFrames ? 100 : 1);
    // 1 KB/s ... 25 MB/s: below, the encoders round the rate to nothing and refuse to open
    // (and one of them leaks on that path); above, nothing a 360 x 288 picture can use.
    const int64_t bitRate =
        std::clamp<int64_t>(static_cast<int64_t>(options.dwBytesPerSecond) * 8, 8192, 200000000);
    const DWORD quality = Quality(options);
    const std::string_view encoder = codec.encoder != nullptr ? codec.encoder : "";
    if (encoder == "libx264") {
        av_dict_set(dictionary, "preset", "ultrafast", 0);
        av_dict_set(dictionary, "tune", "zerolatency", 0);
        if (dataRate) {
            context->bit_rate = bitRate;
        } else {
            // crf 51 (worst) ... 0 (lossless)
            const int crf = 51 - static_cast<int>(quality * 51 / ICQUALITY_HIGH);
            av_dict_set_int(dictionary, "crf", crf, 0);
        }
        return true;
    }
    if (encoder == "ffv1") {
        av_dict_set(dictionary, "slicecrc", "0", 0);
        return true;
    }
    if (encoder == "zmbv") {
        context->gop_size = keyFrames ? context->gop_size : 300;
        return true;
    }
    if (codec.hasQuality) {
        if (dataRate) {
            context->bit_rate = bitRate;
        } else {
            // The MPEG family's quantiser: 31 (worst) ... 2 (best).
            const int q =
                31 - static_cast<int>((quality * 29 + ICQUALITY_HIGH / 2) / ICQUALITY_HIGH);
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = q * FF_QP2LAMBDA;
        }
    }
    if (encoder == "mjpeg") context->color_range = AVCOL_RANGE_JPEG;
    return true;
}
