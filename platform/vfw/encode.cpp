// Frames into the file: full frames as they are, or through the stream's encoder after
// the grey picture is turned the right way up and converted to the encoder's pixels.
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "platform/vfw/avi_internal.h"
#include "platform/vfw/codec_setup.h"

namespace {

AVRational StreamRate(const IAVIFile* file) {
    return AVRational{static_cast<int>(file->info.dwScale), static_cast<int>(file->info.dwRate)};
}

// One chunk into the movi list; a failure ends the file's writing for good, so that
// what is on disk stays a whole number of frames.
HRESULT Mux(IAVIFile* file, AVPacket* packet) {
    AVStream* st = file->format->streams[0];
    packet->stream_index = 0;
    const int64_t at = avio_tell(file->io);
    const uint32_t size = static_cast<uint32_t>(packet->size);
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    int result = av_write_frame(file->format, packet);
    if (result >= 0) {
        avio_flush(file->io);
        if (file->io->error < 0) result = file->io->error;
    }
    (void)st;
    if (result < 0) {
        file->failed = true;
        return AVIERR_FILEWRITE;
    }
    file->chunks.push_back(PelmoAviChunk{at, size, key});
    file->goodEnd = avio_tell(file->io);
    return AVIERR_OK;
}

// Packets the encoder has ready, into the file.
HRESULT MuxEncoded(IAVIFile* file, IAVIStream* stream) {
    AVStream* st = file->format->streams[0];
    for (;;) {
        const int result = avcodec_receive_packet(stream->encoder, stream->packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return AVIERR_OK;
        if (result < 0) return AVIERR_COMPRESSOR;
        av_packet_rescale_ts(stream->packet, stream->encoder->time_base, st->time_base);
        const HRESULT hr = file->failed ? AVIERR_FILEWRITE : Mux(file, stream->packet);
        av_packet_unref(stream->packet);
        if (hr != AVIERR_OK) return hr;
    }
}

}  // namespace

HRESULT PelmoAviOpenEncoder(IAVIStream* stream, const PelmoVfwCodec* codec,
                            AVCodecParameters* parameters) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec->encoder);
    if (encoder == nullptr) return AVIERR_NOCOMPRESSOR;
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    if (context == nullptr) return AVIERR_MEMORY;
    stream->encoder = context;
    context->width = stream->width;
    context->height = stream->height;
    context->time_base = StreamRate(stream->file);
    context->framerate = av_inv_q(context->time_base);
    context->pix_fmt = av_get_pix_fmt(codec->pixelFormat);
    context->sample_aspect_ratio = AVRational{1, 1};
    AVDictionary* dictionary = nullptr;
    if (!PelmoVfwConfigureEncoder(*codec, stream->options, context, &dictionary)) {
        av_dict_free(&dictionary);
        return AVIERR_CANTCOMPRESS;
    }
    const int opened = avcodec_open2(context, encoder, &dictionary);
    av_dict_free(&dictionary);
    if (opened < 0) return AVIERR_CANTCOMPRESS;
    if (avcodec_parameters_from_context(parameters, context) < 0) return AVIERR_MEMORY;
    parameters->codec_tag = codec->fccTag;

    stream->frame = av_frame_alloc();
    stream->packet = av_packet_alloc();
    if (stream->frame == nullptr || stream->packet == nullptr) return AVIERR_MEMORY;
    stream->frame->format = context->pix_fmt;
    stream->frame->width = stream->width;
    stream->frame->height = stream->height;
    if (av_frame_get_buffer(stream->frame, 0) < 0) return AVIERR_MEMORY;
    if (context->pix_fmt != AV_PIX_FMT_GRAY8 && context->pix_fmt != AV_PIX_FMT_PAL8) {
        stream->scaler =
            sws_getContext(stream->width, stream->height, AV_PIX_FMT_GRAY8, stream->width,
                           stream->height, context->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
        if (stream->scaler == nullptr) return AVIERR_CANTCOMPRESS;
    }
    return AVIERR_OK;
}

HRESULT PelmoAviWriteFrame(IAVIFile* file, IAVIStream* stream, const BYTE* pixels, bool key) {
    // Rows in the picture's order, top first.
    const BYTE* top = pixels;
    int step = stream->stride;
    if (stream->bottomUp) {
        top = pixels + static_cast<ptrdiff_t>(stream->height - 1) * stream->stride;
        step = -stream->stride;
    }
    if (stream->encoder == nullptr) {
        // Full frames go as they are, bottom-up rows and all.
        if (stream->packet == nullptr && (stream->packet = av_packet_alloc()) == nullptr)
            return AVIERR_MEMORY;
        AVPacket* packet = stream->packet;
        packet->data = const_cast<BYTE*>(pixels);
        packet->size = stream->stride * stream->height;
        packet->pts = packet->dts =
            av_rescale_q(stream->pts, StreamRate(file), file->format->streams[0]->time_base);
        packet->duration = 0;
        packet->flags = AV_PKT_FLAG_KEY;
        const HRESULT hr = Mux(file, packet);
        packet->data = nullptr;
        packet->size = 0;
        if (hr == AVIERR_OK) ++stream->pts;
        return hr;
    }

    AVFrame* frame = stream->frame;
    if (av_frame_make_writable(frame) < 0) return AVIERR_MEMORY;
    const AVPixelFormat format = stream->encoder->pix_fmt;
    if (format == AV_PIX_FMT_GRAY8 || format == AV_PIX_FMT_PAL8) {
        for (int y = 0; y < stream->height; ++y)
            std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                        top + static_cast<ptrdiff_t>(y) * step, static_cast<size_t>(stream->width));
        if (format == AV_PIX_FMT_PAL8) std::memcpy(frame->data[1], stream->palette, 1024);
    } else {
        const uint8_t* planes[1] = {top};
        const int strides[1] = {step};
        sws_scale(stream->scaler, planes, strides, 0, stream->height, frame->data, frame->linesize);
    }
    frame->pts = stream->pts;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(stream->encoder, frame) < 0) return AVIERR_COMPRESSOR;
    ++stream->pts;
    return MuxEncoded(file, stream);
}

void PelmoAviDrainEncoder(IAVIStream* stream) {
    if (stream->encoder == nullptr || stream->file->format == nullptr) return;
    if (avcodec_send_frame(stream->encoder, nullptr) < 0) return;
    MuxEncoded(stream->file, stream);
}
