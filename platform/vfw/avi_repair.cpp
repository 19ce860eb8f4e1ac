// The header fields the muxer writes its own way, and the end of a file whose writing
// stopped at a full disk: sizes and counts that match the frames on disk, and an index.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/vfw/avi_internal.h"

namespace {

uint32_t Get32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

bool Tag(const BYTE* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Where the header's fields lie, from the start of the file.
struct HeaderMap {
    int64_t avih = -1;  // chunk data
    int64_t strh = -1;
    int64_t strf = -1;
    uint32_t strfSize = 0;
    int64_t dmlh = -1;
    int64_t movi = -1;  // the 'LIST' of the movi list
};

void Walk(const std::vector<BYTE>& bytes, size_t from, size_t to, HeaderMap* map) {
    size_t at = from;
    while (at + 8 <= to) {
        const BYTE* chunk = bytes.data() + at;
        const uint32_t size = Get32(chunk + 4);
        const size_t data = at + 8;
        if (Tag(chunk, "LIST") && data + 4 <= to) {
            if (Tag(chunk + 8, "movi")) {
                map->movi = static_cast<int64_t>(at);
                return;
            }
            const size_t end = data + size > to ? to : data + size;
            Walk(bytes, data + 4, end, map);
        } else if (Tag(chunk, "avih")) {
            map->avih = static_cast<int64_t>(data);
        } else if (Tag(chunk, "strh")) {
            map->strh = static_cast<int64_t>(data);
        } else if (Tag(chunk, "strf")) {
            map->strf = static_cast<int64_t>(data);
            map->strfSize = size;
        } else if (Tag(chunk, "dmlh")) {
            map->dmlh = static_cast<int64_t>(data);
        }
        at = data + size + (size & 1);
        if (map->movi >= 0) return;
    }
}

bool ReadHeader(int fd, int64_t end, std::vector<BYTE>* bytes, HeaderMap* map) {
    const size_t length = static_cast<size_t>(end < 256 * 1024 ? end : 256 * 1024);
    bytes->assign(length, 0);
    if (pread(fd, bytes->data(), length, 0) != static_cast<ssize_t>(length)) return false;
    if (length < 12 || !Tag(bytes->data(), "RIFF") || !Tag(bytes->data() + 8, "AVI ")) return false;
    Walk(*bytes, 12, length, map);
    return map->avih >= 0 && map->strh >= 0;
}

bool PatchAt(int fd, int64_t offset, const void* data, size_t size) {
    return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool Patch32(int fd, int64_t offset, uint32_t value) {
    BYTE b[4];
    Put32(b, value);
    return PatchAt(fd, offset, b, 4);
}

// An append that a full disk (or the test's limit) can refuse.
bool Append(int fd, int64_t offset, const std::vector<BYTE>& data) {
    long long limit = g_pelmoAviWriteLimit.load();
    if (limit >= 0 && static_cast<long long>(data.size()) > limit) return false;
    if (!PatchAt(fd, offset, data.data(), data.size())) return false;
    if (limit >= 0) g_pelmoAviWriteLimit.fetch_sub(static_cast<long long>(data.size()));
    return true;
}

void Repair(IAVIFile* file) {
    const int fd = file->fd;
    const int64_t end = file->goodEnd;
    if (end <= 0 || ftruncate(fd, static_cast<off_t>(end)) != 0) return;
    std::vector<BYTE> bytes;
    HeaderMap map;
    if (!ReadHeader(fd, end, &bytes, &map) || map.movi < 0) return;
    const uint32_t frames = static_cast<uint32_t>(file->chunks.size());
    Patch32(fd, map.avih + 16, frames);  // dwTotalFrames
    Patch32(fd, map.strh + 32, frames);  // dwLength
    if (map.dmlh >= 0) Patch32(fd, map.dmlh, frames);

    // A file past the first RIFF chunk continues in AVIX chunks: close the last of them.
    int64_t riff = 0;
    uint32_t riffSize = Get32(bytes.data() + 4);
    while (riffSize != 0 && riff + 8 + static_cast<int64_t>(riffSize) < end) {
        BYTE next[12];
        const int64_t at = riff + 8 + riffSize + (riffSize & 1);
        if (pread(fd, next, sizeof next, at) != static_cast<ssize_t>(sizeof next) ||
            !Tag(next, "RIFF"))
            break;
        riff = at;
        riffSize = Get32(next + 4);
    }
    const int64_t movi = riff == 0 ? map.movi : riff + 12;
    Patch32(fd, movi + 4, static_cast<uint32_t>(end - movi - 8));
    Patch32(fd, riff + 4, static_cast<uint32_t>(end - riff - 8));
    if (riff != 0) return;  // the extended chunks' own indexes are not rebuilt

    // The classic index, when it still fits.
    if (file->chunks.empty()) return;
    BYTE id[4];
    if (pread(fd, id, 4, file->chunks.front().offset) != 4) return;
    std::vector<BYTE> index(8 + 16 * file->chunks.size());
    std::memcpy(index.data(), "idx1", 4);
    Put32(index.data() + 4, static_cast<uint32_t>(16 * file->chunks.size()));
    BYTE* entry = index.data() + 8;
    for (const PelmoAviChunk& chunk : file->chunks) {
        std::memcpy(entry, id, 4);
        Put32(entry + 4, chunk.key ? AVIIF_KEYFRAME : 0);
        Put32(entry + 8, static_cast<uint32_t>(chunk.offset - (map.movi + 8)));
        Put32(entry + 12, chunk.size);
        entry += 16;
    }
    if (Append(fd, end, index)) {
        Patch32(fd, 4, static_cast<uint32_t>(end + static_cast<int64_t>(index.size()) - 8));
    } else {
        if (ftruncate(fd, static_cast<off_t>(end)) != 0) return;
        // No index: say so, readers then walk the movi list.
        const uint32_t flags = Get32(bytes.data() + map.avih + 12);
        Patch32(fd, map.avih + 12, flags & ~0x10u);
    }
}

// The buffer a reader should allocate: what the stream's creator asked for, or more when a
// larger chunk was written, in the stream header and the file header alike.
void PatchSuggestedBuffer(IAVIFile* file) {
    std::vector<BYTE> bytes;
    HeaderMap map;
    struct stat st {};
    if (fstat(file->fd, &st) != 0 || !ReadHeader(file->fd, st.st_size, &bytes, &map)) return;
    const uint32_t written = Get32(bytes.data() + map.strh + 36);
    const uint32_t suggested =
        written > file->info.dwSuggestedBufferSize ? written : file->info.dwSuggestedBufferSize;
    Patch32(file->fd, map.strh + 36, suggested);
    if (Get32(bytes.data() + map.avih + 28) < suggested)
        Patch32(file->fd, map.avih + 28, suggested);
}

}  // namespace

HRESULT PelmoAviPatchHeader(IAVIFile* file, IAVIStream* stream, const PelmoVfwCodec* codec) {
    file->goodEnd = avio_tell(file->io);
    std::vector<BYTE> bytes;
    HeaderMap map;
    if (!ReadHeader(file->fd, file->goodEnd, &bytes, &map) || map.strf < 0) return AVIERR_FILEWRITE;
    const std::vector<BYTE>& block = stream->formatBlock;
    if (codec->encoder == nullptr) {
        // Full frames: the format block exactly as given, as the platform stores it.
        const size_t n = map.strfSize < block.size() ? map.strfSize : block.size();
        if (!PatchAt(file->fd, map.strf, block.data(), n)) return AVIERR_FILEWRITE;
    } else if (codec->keepsPalette && map.strfSize >= 40 + 1024 && block.size() >= 40 + 1024) {
        if (!PatchAt(file->fd, map.strf + 40, block.data() + 40, 1024)) return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

void PelmoAviFinish(IAVIFile* file) {
    std::lock_guard lock(file->mutex);
    if (!file->headerWritten || file->format == nullptr) return;
    if (!file->failed) {
        const int result = av_write_trailer(file->format);
        avio_flush(file->io);
        if (result >= 0 && file->io->error >= 0) {
            PatchSuggestedBuffer(file);
            return;
        }
        file->failed = true;
    }
    Repair(file);
    PatchSuggestedBuffer(file);
}
