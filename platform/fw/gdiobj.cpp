#include "platform/fw/gdiobj.h"

#include "platform/fw/cdc.h"
#include "platform/fw/temp_map.h"

namespace {

// One map of temporaries per thread and wrapper class.
template <class T>
pelmo::fw::TempMap<T>& Temps() {
    thread_local pelmo::fw::TempMap<T> map;
    return map;
}

}  // namespace

BOOL CGdiObject::Attach(HGDIOBJ handle) {
    if (!handle) return FALSE;
    DeleteObject();
    m_hObject = handle;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) { return Temps<CGdiObject>().Get(handle); }
CPen* CPen::FromHandle(HPEN handle) { return Temps<CPen>().Get(handle); }
CBrush* CBrush::FromHandle(HBRUSH handle) { return Temps<CBrush>().Get(handle); }
CFont* CFont::FromHandle(HFONT handle) { return Temps<CFont>().Get(handle); }
CBitmap* CBitmap::FromHandle(HBITMAP handle) { return Temps<CBitmap>().Get(handle); }
CRgn* CRgn::FromHandle(HRGN handle) { return Temps<CRgn>().Get(handle); }

void CGdiObject::DeleteTempMap() {
    Temps<CGdiObject>().Clear();
    Temps<CPen>().Clear();
    Temps<CBrush>().Clear();
    Temps<CFont>().Clear();
    Temps<CBitmap>().Clear();
    Temps<CRgn>().Clear();
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return bitmap && Attach(::CreatePatternBrush(*bitmap));
}

BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
