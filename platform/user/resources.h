// Icons and bitmaps from the program's resources (platform/kernel/resource.h finds
// them): LoadIcon, LoadBitmap, LoadImage.
#pragma once

#include "platform/kernel/resource.h"
#include "platform/user/window_api.h"

#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#endif

#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)

// The icon at the system's icon size (SM_CXICON x SM_CYICON), resampled from the
// group's image that suits it best. Shared: the same handle every time, never destroyed.
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
// A bitmap resource as a device-dependent bitmap; the caller deletes it.
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);
// IMAGE_ICON or IMAGE_BITMAP at cx x cy (0: the image's own size, or the system size
// with LR_DEFAULTSIZE for icons). LR_SHARED hands out one handle per name and size,
// which the caller must not destroy; without it the caller owns the image.
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
#define LoadIcon LoadIconA
#define LoadBitmap LoadBitmapA
#define LoadImage LoadImageA

// The ID of the image of an RT_GROUP_ICON directory that best fits cx x cy (0: the
// system's icon size): the smallest image at least that large, else the largest; more
// colours break ties. 0 when the directory is bad.
int WINAPI LookupIconIdFromDirectoryEx(const BYTE* directory, BOOL icon, int cx, int cy,
                                       UINT flags);
