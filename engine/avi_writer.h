// The AVI recorder: the engine's grey picture into an AVI file through AVIFile, with the
// codec the user picks in the compression dialog; the choice is remembered in the options
// file beside the program. A recording opens paused; frames are appended only while
// writing is on, at most one every 45 ms. It also carries the power-off request.
#pragma once

#include "platform/fw/afx.h"
#include "platform/fw/csync.h"
#include "platform/vfw/vfw.h"

class PelmoTvAviWriter {
public:
    PelmoTvAviWriter();
    virtual ~PelmoTvAviWriter();
    PelmoTvAviWriter(const PelmoTvAviWriter&) = delete;
    PelmoTvAviWriter& operator=(const PelmoTvAviWriter&) = delete;

    // bitmapInfo: a 1,064-byte header-and-palette block followed by the pixels; owner is
    // the parent of the compression dialog. The recording starts paused.
    BOOL Open(const char* path, const BITMAPINFOHEADER* bitmapInfo, HWND owner);
    // FALSE only when the library is not ready.
    BOOL Close();
    BOOL IsOpen();
    BOOL IsAvailable();
    void SetWriting(BOOL on);
    BOOL IsWriting();
    CString GetFileName();
    // Appends one frame of the same kind of block as Open's, at most one every 45 ms.
    BOOL WriteFrame(const BITMAPINFOHEADER* bitmapInfo);
    void SetPowerOff(BOOL on);
    BOOL GetPowerOff();
    // Posts the registered power-off message to the application's main window.
    BOOL PostPowerOff();

    // The header and palette that precede the pixels of a frame block.
    static constexpr int kFormatBytes = 1064;
    // The time writing must rest between two frames, in milliseconds.
    static constexpr DWORD kFrameSpacing = 45;

private:
    CMutex m_writerMutex;
    BOOL m_libraryReady = FALSE;
    PAVIFILE m_file = nullptr;
    PAVISTREAM m_rawStream = nullptr;
    PAVISTREAM m_compressedStream = nullptr;
    LONG m_frameIndex = 0;
    BOOL m_writing = FALSE;
    BOOL m_powerOff = FALSE;
    CString m_fileName;
    // WriteFrame's last frame check, taken on its very first call.
    DWORD m_lastFrameCheck = 0;
    BOOL m_frameCheckTaken = FALSE;
};

// The options file: the program's own path with the extension "avs".
CString GetAviOptionsPath();
// Reads the options block as far as the file goes (the rest stays zero) and clears what
// means nothing on disk; FALSE (options all zero) when the file cannot be opened.
BOOL ReadAviOptions(LPCTSTR path, AVICOMPRESSOPTIONS* options);
// Stores the block as it is, replacing the old file whole or not at all.
BOOL WriteAviOptions(LPCTSTR path, const AVICOMPRESSOPTIONS& options);
