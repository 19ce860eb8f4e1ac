// AVIFile and the compression choice: the calls a recorder makes to write a video stream
// into an AVI file through an installed compressor, with the platform's names, layouts and
// values. Files are real AVI written by libavformat; the compressors are FFmpeg encoders
// addressed by their four-character codes (see codecs.h). Nothing here throws.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/wintypes.h"

typedef LONG HRESULT;
typedef DWORD FOURCC;

#define mmioFOURCC(c0, c1, c2, c3)                        \
    (static_cast<FOURCC>(static_cast<BYTE>(c0)) |         \
     (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8) |  \
     (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) | \
     (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24))

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
#define comptypeDIB mmioFOURCC('D', 'I', 'B', ' ')

// Result codes: AVIERR_OK or a failure with the interface facility.
#define MAKE_AVIERR(error) static_cast<HRESULT>(0x80040000u | (0x4000u + (error)))
#define AVIERR_OK 0L
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEREAD MAKE_AVIERR(109)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_COMPRESSOR MAKE_AVIERR(112)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_READONLY MAKE_AVIERR(114)
#define AVIERR_NODATA MAKE_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL MAKE_AVIERR(116)
#define AVIERR_CANTCOMPRESS MAKE_AVIERR(117)
#define AVIERR_USERABORT MAKE_AVIERR(198)
#define AVIERR_ERROR MAKE_AVIERR(199)

// AVIFileOpen modes (the file-open flags).
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_NONE 0x0040
#define OF_CREATE 0x1000

// AVIStreamWrite flags.
#define AVIIF_LIST 0x00000001L
#define AVIIF_KEYFRAME 0x00000010L

// AVISaveOptions flags.
#define ICMF_CHOOSE_KEYFRAME 0x0001
#define ICMF_CHOOSE_DATARATE 0x0002
#define ICMF_CHOOSE_PREVIEW 0x0004
#define ICMF_CHOOSE_ALLCOMPRESSORS 0x0008

// AVICOMPRESSOPTIONS.dwFlags.
#define AVICOMPRESSF_INTERLEAVE 0x00000001
#define AVICOMPRESSF_DATARATE 0x00000002
#define AVICOMPRESSF_KEYFRAMES 0x00000004
#define AVICOMPRESSF_VALID 0x00000008

// dwQuality: 0 ... 10,000, or the compressor's own default.
#define ICQUALITY_LOW 0
#define ICQUALITY_HIGH 10000
#define ICQUALITY_DEFAULT (-1)

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID CLSID;
typedef CLSID* LPCLSID;

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;  // dwRate / dwScale = samples per second
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    CHAR szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA keeps the platform's layout");
typedef AVISTREAMINFOA AVISTREAMINFO;
typedef AVISTREAMINFOA* LPAVISTREAMINFOA;

// The options block of the platform's 32-bit ABI, 44 bytes, so that it can be stored as
// one block. lpFormat and lpParms are 32-bit addresses there; this platform's compressors
// keep no private parameters and no format, so the choice returns them as 0, and a value
// read from a file is never followed.
struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    DWORD lpFormat;
    DWORD cbFormat;
    DWORD lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};
static_assert(sizeof(AVICOMPRESSOPTIONS) == 44, "AVICOMPRESSOPTIONS is a file format");
typedef AVICOMPRESSOPTIONS* LPAVICOMPRESSOPTIONS;

struct IAVIFile;
struct IAVIStream;
typedef IAVIFile* PAVIFILE;
typedef IAVIStream* PAVISTREAM;

// 0x010A0000 and above: version 1.10 or later.
DWORD WINAPI VideoForWindowsVersion();

// The library is reference counted: every AVIFileInit is matched by one AVIFileExit.
void WINAPI AVIFileInit();
void WINAPI AVIFileExit();

// Opens (with OF_CREATE: creates or truncates) an AVI file for writing. Only writing is
// offered; lpHandler must be null (the AVI handler). Failures: AVIERR_FILEOPEN (the path
// cannot be created or is not a regular file), AVIERR_BADFLAGS, AVIERR_UNSUPPORTED.
HRESULT WINAPI AVIFileOpenA(PAVIFILE* ppfile, LPCSTR szFile, UINT uMode, LPCLSID lpHandler);
ULONG WINAPI AVIFileAddRef(PAVIFILE pfile);
// The last release of the file (and of its streams) finishes it: what was written stays
// readable, also after a failed write.
ULONG WINAPI AVIFileRelease(PAVIFILE pfile);

// One video stream per file on this platform.
HRESULT WINAPI AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, AVISTREAMINFOA* psi);

// Shows the "Video Compression" dialog over hwnd for the first stream and fills in
// *plpOptions[0] on OK. TRUE for OK, FALSE for Cancel (options unchanged), an AVIERR_
// value otherwise.
INT_PTR WINAPI AVISaveOptions(HWND hwnd, UINT uiFlags, int nStreams, PAVISTREAM* ppavi,
                              LPAVICOMPRESSOPTIONS* plpOptions);
LONG WINAPI AVISaveOptionsFree(int nStreams, LPAVICOMPRESSOPTIONS* plpOptions);

// A stream that compresses what is written to it with the compressor of lpOptions and
// writes the result to psSource. AVIERR_NOCOMPRESSOR for an fccHandler no compressor has.
HRESULT WINAPI AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource,
                                       AVICOMPRESSOPTIONS* lpOptions, LPCLSID pclsidHandler);

// The format of the frames: a BITMAPINFOHEADER and, for 8-bit frames, the palette. Only
// position 0 and only before the first frame.
HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat);

// Writes lSamples frames (1 on this platform) at lStart, the next position.
HRESULT WINAPI AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer,
                              LONG cbBuffer, DWORD dwFlags, LONG* plSampWritten,
                              LONG* plBytesWritten);
ULONG WINAPI AVIStreamAddRef(PAVISTREAM pavi);
ULONG WINAPI AVIStreamRelease(PAVISTREAM pavi);

#define AVIFileOpen AVIFileOpenA
#define AVIFileCreateStream AVIFileCreateStreamA

// Test hooks. The compression choice can be answered without a person: the hook gets the
// options the dialog would start from and returns what AVISaveOptions returns (TRUE for
// OK, with the options filled in). Null restores the dialog; returns the one it replaces.
using AviSaveOptionsHook = INT_PTR (*)(HWND owner, UINT flags, AVICOMPRESSOPTIONS* options,
                                       void* context);
AviSaveOptionsHook PelmoSetAviSaveOptionsHook(AviSaveOptionsHook hook, void* context);

// Fails every file write after the next `bytes` bytes with ENOSPC, as a full disk would
// (-1 restores plain writing). For tests where no small file system can be mounted.
void PelmoSetAviWriteLimit(long long bytes);
