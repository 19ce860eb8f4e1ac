// How the window system (and tests) make device contexts over surfaces, and the few
// platform-wide settings the graphics layer reads: system colours, screen size.
#pragma once

#include <memory>
#include <span>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

// A device context drawing into `surface`, with its device origin (0, 0) at `origin`
// of the surface and clipped to `visible` (in device coordinates, that is relative to
// `origin`; the window system passes the visible part of the client area, or of the
// paint's update region). The application's own clip (SelectClipRgn) comes on top of
// it. Release with DeleteDC. The DC keeps the surface alive.
HDC PelmoCreateSurfaceDC(std::shared_ptr<pelmo::gdi::Surface> surface, POINT origin,
                         const pelmo::gdi::Region& visible);
// Moves an existing window DC to another surface, origin or visible area (the window
// moved, was resized or got covered); the DC's other state stays. NULL surface: keep.
// Like every call on a DC, only from the thread that is using the DC.
BOOL PelmoUpdateSurfaceDC(HDC hdc, std::shared_ptr<pelmo::gdi::Surface> surface, POINT origin,
                          const pelmo::gdi::Region& visible);
// Resets a window DC to the default state (pen, brush, font, colours, modes, clip,
// origins), as a freshly fetched DC from a cache must be.
BOOL PelmoResetDC(HDC hdc);
// The surface and origin behind a device context (a memory DC: its selected bitmap's).
std::shared_ptr<pelmo::gdi::Surface> PelmoGetDCSurface(HDC hdc, POINT* origin = nullptr);
// Copies an HRGN's region into *out; FALSE when the handle is not a region.
BOOL PelmoGetRegion(HRGN region, pelmo::gdi::Region* out);
// Replaces an HRGN's contents.
BOOL PelmoSetRegion(HRGN region, const pelmo::gdi::Region& value);
// A new HRGN holding `value`.
HRGN PelmoCreateRegion(const pelmo::gdi::Region& value);

// The printing flag of a device context: a printing DC is drawn into directly by
// off-screen helpers. Window and memory DCs are not printing; tests make one with
// PelmoCreatePrintingDC (a DC over a fresh surface of the given size).
BOOL PelmoIsPrinting(HDC hdc);
BOOL PelmoSetPrinting(HDC hdc, BOOL printing);
HDC PelmoCreatePrintingDC(int width, int height);

// The system colours, kept here for 3-D edges, DrawState, system-colour brushes and the
// window system's GetSysColor / SetSysColors alike. Index as COLOR_xxx (0 to
// kSysColours - 1; others read as 0 and are not set). The classic scheme to start with.
constexpr int kSysColours = 31;
COLORREF PelmoClassicSysColor(int index);
COLORREF PelmoSysColor(int index);
void PelmoSetSysColors(int count, const int* indices, const COLORREF* colours);
void PelmoResetSysColors();  // back to the classic scheme

// The screen's size: HORZRES/VERTRES of every DC and the window system's SM_CXSCREEN /
// SM_CYSCREEN; default 1024 x 768.
void PelmoSetScreenSize(int width, int height);
SIZE PelmoScreenSize();

// An icon from 0xAARRGGBB pixels, rows top down; alpha below 128 is transparent.
HICON PelmoCreateIcon(int width, int height, std::span<const uint32_t> argb);
// Icon size, or FALSE for a handle that is no icon.
BOOL PelmoGetIconSize(HICON icon, SIZE* size);

// A brush that always paints the current system colour `index` (GetSysColorBrush);
// like a stock object it survives DeleteObject.
HBRUSH PelmoSysColorBrush(int index);
