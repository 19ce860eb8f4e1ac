#include "engine/avi_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/fw/cwinthread.h"
#include "platform/fw/cwnd.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "util/lock_pumping.h"
#include "util/paths.h"
#include "util/power_off_message.h"

namespace {

// The stream's nominal rate: 20 frames a second, independent of the 45-ms spacing.
constexpr DWORD kRate = 20;
constexpr DWORD kBufferedFrames = 20;

}  // namespace

CString GetAviOptionsPath() {
    CString path = GetProgramPath();
    ChangeExtension(path, "avs");
    return path;
}

BOOL ReadAviOptions(LPCTSTR path, AVICOMPRESSOPTIONS* options) {
    std::memset(options, 0, sizeof *options);
    // A folder, a FIFO or a device under the name is no options file (a FIFO would
    // block the opening of a recording for good).
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return FALSE;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return FALSE;
    // A short file fills what it has; the rest keeps its zeroes. Bytes past the block
    // are not read.
    const size_t got = std::fread(options, 1, sizeof *options, file);
    std::fclose(file);
    (void)got;
    options->dwFlags |= AVICOMPRESSF_VALID;
    options->lpFormat = 0;
    options->cbFormat = 0;
    options->lpParms = 0;
    options->cbParms = 0;
    return TRUE;
}

BOOL WriteAviOptions(LPCTSTR path, const AVICOMPRESSOPTIONS& options) {
    // Replaced in one step: a crash or a full disk never leaves half a block behind.
    return ReplaceFileDurably(path, &options, sizeof options);
}

PelmoTvAviWriter::PelmoTvAviWriter() {
    if (HIWORD(VideoForWindowsVersion()) >= 0x010A) {
        AVIFileInit();
        m_libraryReady = TRUE;
    }
}

PelmoTvAviWriter::~PelmoTvAviWriter() {
    Close();
    // The library stays initialised for the writer's whole life, through any number of
    // recordings.
    if (m_libraryReady) AVIFileExit();
}

BOOL PelmoTvAviWriter::Open(const char* path, const BITMAPINFOHEADER* bitmapInfo, HWND owner) {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    if (path == nullptr || bitmapInfo == nullptr) return FALSE;
    BYTE format[kFormatBytes];
    std::memcpy(format, bitmapInfo, sizeof format);
    const BITMAPINFOHEADER& header = *reinterpret_cast<const BITMAPINFOHEADER*>(format);
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const DWORD imageBytes =
        static_cast<DWORD>(height) * (((header.biWidth * header.biBitCount + 31) & ~31) / 8);

    m_writing = FALSE;
    Close();
    DeleteFileIfExists(path);
    m_fileName.Empty();

    AVICOMPRESSOPTIONS options;
    LPAVICOMPRESSOPTIONS optionList[1] = {&options};
    AVISTREAMINFO info{};
    if (AVIFileOpen(&m_file, path, OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) goto failed;

    info.fccType = streamtypeVIDEO;
    info.fccHandler = 0;
    info.dwScale = 1;
    info.dwRate = kRate;
    info.dwSuggestedBufferSize = kBufferedFrames * (kFormatBytes + imageBytes);
    info.rcFrame = RECT{0, 0, header.biWidth, header.biHeight};
    std::strcpy(info.szName, "PelmoTV");
    if (AVIFileCreateStream(m_file, &m_rawStream, &info) != AVIERR_OK) goto failed;

    {
        const CString optionsPath = GetAviOptionsPath();
        ReadAviOptions(optionsPath, &options);
        if (AVISaveOptions(owner, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, &m_rawStream,
                           optionList) != TRUE)
            goto failed;
        WriteAviOptions(optionsPath, options);  // an unwritable file is no reason to stop
    }

    if (AVIMakeCompressedStream(&m_compressedStream, m_rawStream, &options, nullptr) != AVIERR_OK)
        goto failed;
    if (AVIStreamSetFormat(m_compressedStream, 0, format, kFormatBytes) != AVIERR_OK) goto failed;

    m_frameIndex = 0;
    m_fileName = path;
    return TRUE;

failed:
    Close();
    return FALSE;
}

BOOL PelmoTvAviWriter::Close() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    if (!m_libraryReady) return FALSE;
    if (m_rawStream != nullptr) AVIStreamRelease(m_rawStream);
    if (m_compressedStream != nullptr) AVIStreamRelease(m_compressedStream);
    if (m_file != nullptr) AVIFileRelease(m_file);
    m_rawStream = nullptr;
    m_compressedStream = nullptr;
    m_file = nullptr;
    m_writing = FALSE;
    m_frameIndex = 0;
    m_fileName.Empty();
    return TRUE;
}

BOOL PelmoTvAviWriter::IsOpen() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    return m_compressedStream != nullptr;
}

BOOL PelmoTvAviWriter::IsAvailable() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    return m_libraryReady;
}

void PelmoTvAviWriter::SetWriting(BOOL on) {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    m_writing = on;
}

BOOL PelmoTvAviWriter::IsWriting() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    return m_writing;
}

CString PelmoTvAviWriter::GetFileName() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    return m_fileName;
}

BOOL PelmoTvAviWriter::WriteFrame(const BITMAPINFOHEADER* bitmapInfo) {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    const DWORD now = GetTickCount();
    if (!m_frameCheckTaken) {
        m_lastFrameCheck = now;
        m_frameCheckTaken = TRUE;
    }
    // Unsigned: the difference stays right across the tick count's wrap.
    if (now - m_lastFrameCheck < kFrameSpacing) return TRUE;
    m_lastFrameCheck = now;
    if (m_compressedStream == nullptr || !m_writing || bitmapInfo == nullptr) return FALSE;
    const LONG height = bitmapInfo->biHeight < 0 ? -bitmapInfo->biHeight : bitmapInfo->biHeight;
    const BYTE* pixels = reinterpret_cast<const BYTE*>(bitmapInfo) + kFormatBytes;
    if (AVIStreamWrite(m_compressedStream, m_frameIndex, 1, const_cast<BYTE*>(pixels),
                       bitmapInfo->biWidth * height, 0, nullptr, nullptr) != AVIERR_OK)
        return FALSE;
    ++m_frameIndex;
    return TRUE;
}

void PelmoTvAviWriter::SetPowerOff(BOOL on) {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    m_powerOff = on;
}

BOOL PelmoTvAviWriter::GetPowerOff() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    return m_powerOff;
}

BOOL PelmoTvAviWriter::PostPowerOff() {
    CSingleLock lock(&m_writerMutex);
    LockPumping(&lock, INFINITE);
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
        PostMessageA(main->GetSafeHwnd(), g_powerOffMessage, 0, 0);
    return TRUE;
}
