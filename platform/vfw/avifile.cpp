// AVIFile on libavformat's AVI muxer: one file, one video stream, written through our own
// I/O on a file descriptor so that a full disk can be met cleanly and what was written
// stays readable (avi_repair.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/vfw/avi_internal.h"
#include "platform/vfw/codec_setup.h"
#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw.h"

std::atomic<long long> g_pelmoAviWriteLimit{-1};

namespace {

std::mutex g_libraryMutex;
int g_libraryUsers = 0;

constexpr int kIoBufferSize = 64 * 1024;

// A format block the platform's AVI handler takes for a video stream: an uncompressed
// 8-bit DIB with its palette.
HRESULT CheckFormat(const void* format, LONG size, BITMAPINFOHEADER* header) {
    if (format == nullptr || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADFORMAT;
    std::memcpy(header, format, sizeof *header);
    if (header->biSize != sizeof(BITMAPINFOHEADER) || header->biPlanes != 1 ||
        header->biBitCount != 8 || header->biCompression != BI_RGB || header->biWidth <= 0 ||
        header->biWidth > 8192 || header->biHeight == 0 || header->biHeight > 8192 ||
        header->biHeight < -8192)
        return AVIERR_BADFORMAT;
    const DWORD colours = header->biClrUsed != 0 ? header->biClrUsed : 256;
    if (colours > 256 || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER) + colours * 4))
        return AVIERR_BADFORMAT;
    return AVIERR_OK;
}

int IoWrite(void* opaque, uint8_t* data, int size) {
    auto* file = static_cast<IAVIFile*>(opaque);
    int done = 0;
    while (done < size) {
        size_t want = static_cast<size_t>(size - done);
        long long limit = g_pelmoAviWriteLimit.load(std::memory_order_relaxed);
        if (limit >= 0) {
            if (limit == 0) return AVERROR(ENOSPC);
            if (static_cast<long long>(want) > limit) want = static_cast<size_t>(limit);
        }
        const ssize_t n = write(file->fd, data + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        if (limit >= 0) g_pelmoAviWriteLimit.fetch_sub(n, std::memory_order_relaxed);
        done += static_cast<int>(n);
    }
    return size;
}

int64_t IoSeek(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<IAVIFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        if (fstat(file->fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    const off_t at = lseek(file->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

void FreeEncoder(IAVIStream* stream) {
    sws_freeContext(stream->scaler);
    stream->scaler = nullptr;
    av_frame_free(&stream->frame);
    av_packet_free(&stream->packet);
    avcodec_free_context(&stream->encoder);
}

// The muxer with its one stream, configured from parameters, and the header written.
HRESULT StartMuxer(IAVIFile* file, const AVCodecParameters* parameters) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", nullptr) < 0 || format == nullptr)
        return AVIERR_MEMORY;
    file->format = format;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return AVIERR_MEMORY;
    file->io = avio_alloc_context(buffer, kIoBufferSize, 1, file, nullptr, IoWrite, IoSeek);
    if (file->io == nullptr) {
        av_free(buffer);
        return AVIERR_MEMORY;
    }
    file->io->seekable = AVIO_SEEKABLE_NORMAL;
    format->pb = file->io;
    AVStream* st = avformat_new_stream(format, nullptr);
    if (st == nullptr) return AVIERR_MEMORY;
    if (avcodec_parameters_copy(st->codecpar, parameters) < 0) return AVIERR_MEMORY;
    const AVISTREAMINFOA& info = file->info;
    st->time_base = AVRational{static_cast<int>(info.dwScale), static_cast<int>(info.dwRate)};
    st->avg_frame_rate = AVRational{static_cast<int>(info.dwRate), static_cast<int>(info.dwScale)};
    char name[sizeof info.szName + 1] = {};
    std::memcpy(name, info.szName, sizeof info.szName);
    if (name[0] != '\0') av_dict_set(&st->metadata, "title", name, 0);
    // The file says what wrote it, not which library version.
    format->flags |= AVFMT_FLAG_BITEXACT;
    if (avformat_write_header(format, nullptr) < 0) return AVIERR_FILEWRITE;
    avio_flush(file->io);
    if (file->io->error < 0) return AVIERR_FILEWRITE;
    file->headerWritten = true;
    // Room for ten minutes at 20 frames a second, so the index of the first frames costs no
    // allocation on the capture thread; later it grows by doubling.
    file->chunks.reserve(12000);
    return AVIERR_OK;
}

}  // namespace

// ---- library ----------------------------------------------------------------------------

DWORD WINAPI VideoForWindowsVersion() { return 0x010A0000; }

void WINAPI AVIFileInit() {
    std::lock_guard lock(g_libraryMutex);
    // The libraries' chatter (clipped coefficients, encoder statistics) is no message for
    // the user; failures come back as result codes.
    if (g_libraryUsers++ == 0) av_log_set_level(AV_LOG_QUIET);
}

void WINAPI AVIFileExit() {
    std::lock_guard lock(g_libraryMutex);
    if (g_libraryUsers > 0) --g_libraryUsers;
}

void PelmoSetAviWriteLimit(long long bytes) { g_pelmoAviWriteLimit.store(bytes < 0 ? -1 : bytes); }

// ---- files ------------------------------------------------------------------------------

HRESULT WINAPI AVIFileOpenA(PAVIFILE* ppfile, LPCSTR szFile, UINT uMode, LPCLSID lpHandler) {
    if (ppfile == nullptr) return AVIERR_BADPARAM;
    *ppfile = nullptr;
    if (szFile == nullptr || szFile[0] == '\0') return AVIERR_FILEOPEN;
    if (lpHandler != nullptr) return AVIERR_UNSUPPORTED;
    if ((uMode & (OF_WRITE | OF_READWRITE)) == 0) return AVIERR_UNSUPPORTED;  // writing only
    // Read as well: the header is checked and, after a failure, finished from what is on disk.
    int flags = O_RDWR | O_CLOEXEC | O_NOCTTY;
    if (uMode & OF_CREATE) flags |= O_CREAT | O_TRUNC;
    // A recording goes to a regular file: a FIFO or a device would block or take bytes
    // it cannot give back for the header's sizes.
    const int fd = open(szFile, flags | O_NONBLOCK, 0666);
    if (fd < 0) return AVIERR_FILEOPEN;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return AVIERR_FILEOPEN;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* file = new (std::nothrow) IAVIFile;
    if (file == nullptr) {
        close(fd);
        return AVIERR_MEMORY;
    }
    file->fd = fd;
    *ppfile = file;
    return AVIERR_OK;
}

ULONG WINAPI AVIFileAddRef(PAVIFILE pfile) {
    if (pfile == nullptr) return 0;
    return ++pfile->refs;
}

ULONG WINAPI AVIFileRelease(PAVIFILE pfile) {
    if (pfile == nullptr) return 0;
    const ULONG left = --pfile->refs;
    if (left != 0) return left;
    PelmoAviFinish(pfile);
    if (pfile->io != nullptr) {
        av_freep(&pfile->io->buffer);
        avio_context_free(&pfile->io);
    }
    if (pfile->format != nullptr) {
        pfile->format->pb = nullptr;
        avformat_free_context(pfile->format);
    }
    if (pfile->fd >= 0) close(pfile->fd);
    delete pfile;
    return 0;
}

HRESULT WINAPI AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, AVISTREAMINFOA* psi) {
    if (ppavi == nullptr) return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (pfile == nullptr) return AVIERR_BADHANDLE;
    if (psi == nullptr) return AVIERR_BADPARAM;
    std::lock_guard lock(pfile->mutex);
    if (pfile->hasStream) return AVIERR_UNSUPPORTED;  // one video stream per file
    if (psi->fccType != streamtypeVIDEO || psi->dwRate == 0 || psi->dwScale == 0 ||
        psi->dwRate > 0x7FFFFFFF || psi->dwScale > 0x7FFFFFFF)
        return AVIERR_BADFORMAT;
    auto* stream = new (std::nothrow) IAVIStream;
    if (stream == nullptr) return AVIERR_MEMORY;
    stream->file = pfile;
    AVIFileAddRef(pfile);
    pfile->info = *psi;
    pfile->hasStream = true;
    *ppavi = stream;
    return AVIERR_OK;
}

// ---- streams ----------------------------------------------------------------------------

HRESULT WINAPI AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource,
                                       AVICOMPRESSOPTIONS* lpOptions, LPCLSID pclsidHandler) {
    if (ppsCompressed == nullptr) return AVIERR_BADPARAM;
    *ppsCompressed = nullptr;
    if (psSource == nullptr || psSource->source != nullptr) return AVIERR_BADHANDLE;
    if (lpOptions == nullptr) return AVIERR_BADPARAM;
    if (pclsidHandler != nullptr) return AVIERR_UNSUPPORTED;
    if (lpOptions->fccType != 0 && lpOptions->fccType != streamtypeVIDEO &&
        lpOptions->fccType != ICTYPE_VIDEO)
        return AVIERR_NOCOMPRESSOR;
    const PelmoVfwCodec* codec = PelmoVfwFindCodec(lpOptions->fccHandler);
    if (codec == nullptr) return AVIERR_NOCOMPRESSOR;
    auto* stream = new (std::nothrow) IAVIStream;
    if (stream == nullptr) return AVIERR_MEMORY;
    stream->file = psSource->file;
    stream->source = psSource;
    stream->codec = codec;
    stream->options = *lpOptions;
    AVIFileAddRef(stream->file);
    AVIStreamAddRef(psSource);
    *ppsCompressed = stream;
    return AVIERR_OK;
}

ULONG WINAPI AVIStreamAddRef(PAVISTREAM pavi) {
    if (pavi == nullptr) return 0;
    return ++pavi->refs;
}

ULONG WINAPI AVIStreamRelease(PAVISTREAM pavi) {
    if (pavi == nullptr) return 0;
    const ULONG left = --pavi->refs;
    if (left != 0) return left;
    IAVIFile* file = pavi->file;
    {
        std::lock_guard lock(file->mutex);
        if (pavi->encoder != nullptr && file->writer == pavi) {
            // Frames an encoder still holds belong to the recording.
            PelmoAviDrainEncoder(pavi);
        }
        if (file->writer == pavi) file->writer = nullptr;
        FreeEncoder(pavi);
    }
    if (pavi->source != nullptr) AVIStreamRelease(pavi->source);
    delete pavi;
    AVIFileRelease(file);
    return 0;
}

HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat) {
    if (pavi == nullptr) return AVIERR_BADHANDLE;
    IAVIFile* file = pavi->file;
    std::lock_guard lock(file->mutex);
    if (lPos != 0 || file->headerWritten || file->failed) return AVIERR_UNSUPPORTED;
    BITMAPINFOHEADER header;
    if (HRESULT hr = CheckFormat(lpFormat, cbFormat, &header); hr != AVIERR_OK) return hr;
    const PelmoVfwCodec* codec = pavi->codec != nullptr ? pavi->codec : PelmoVfwFindCodec(0);
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const int colours = static_cast<int>(header.biClrUsed != 0 ? header.biClrUsed : 256);
    pavi->width = width;
    pavi->height = height;
    pavi->stride = ((width * 8 + 31) & ~31) / 8;
    pavi->bottomUp = header.biHeight > 0;
    pavi->formatBlock.assign(
        static_cast<const BYTE*>(lpFormat),
        static_cast<const BYTE*>(lpFormat) + sizeof(BITMAPINFOHEADER) + colours * 4);
    for (int i = 0; i < 256; ++i) {
        RGBQUAD q{};
        if (i < colours) std::memcpy(&q, pavi->formatBlock.data() + 40 + 4 * i, 4);
        pavi->palette[i] = 0xFF000000u | (static_cast<uint32_t>(q.rgbRed) << 16) |
                           (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
    }

    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (parameters == nullptr) return AVIERR_MEMORY;
    HRESULT hr = AVIERR_OK;
    if (codec->encoder == nullptr) {
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
        parameters->codec_tag = 0;
        parameters->format = AV_PIX_FMT_PAL8;
        parameters->bits_per_coded_sample = 8;
        parameters->width = width;
        parameters->height = height;
    } else {
        hr = PelmoAviOpenEncoder(pavi, codec, parameters);
    }
    if (hr == AVIERR_OK) hr = StartMuxer(file, parameters);
    avcodec_parameters_free(&parameters);
    if (hr == AVIERR_OK) hr = PelmoAviPatchHeader(file, pavi, codec);
    if (hr != AVIERR_OK) {
        FreeEncoder(pavi);
        file->failed = true;
        return hr;
    }
    file->writer = pavi;
    return AVIERR_OK;
}

HRESULT WINAPI AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer,
                              LONG cbBuffer, DWORD dwFlags, LONG* plSampWritten,
                              LONG* plBytesWritten) {
    if (plSampWritten) *plSampWritten = 0;
    if (plBytesWritten) *plBytesWritten = 0;
    if (pavi == nullptr) return AVIERR_BADHANDLE;
    IAVIFile* file = pavi->file;
    std::lock_guard lock(file->mutex);
    if (file->writer != pavi) return file->failed ? AVIERR_FILEWRITE : AVIERR_BADFORMAT;
    if (file->failed) return AVIERR_FILEWRITE;
    if (lStart < 0 || lSamples != 1 || lpBuffer == nullptr) return AVIERR_BADPARAM;
    const LONG frameBytes = pavi->stride * pavi->height;
    if (cbBuffer < frameBytes) return AVIERR_BADSIZE;
    const HRESULT hr = PelmoAviWriteFrame(file, pavi, static_cast<const BYTE*>(lpBuffer),
                                          (dwFlags & AVIIF_KEYFRAME) != 0);
    if (hr != AVIERR_OK) return hr;
    if (plSampWritten) *plSampWritten = 1;
    if (plBytesWritten) *plBytesWritten = frameBytes;
    return AVIERR_OK;
}
