// AVISaveOptions: the compression choice for the recorder's one stream.
#include <atomic>
#include <mutex>

#include "platform/vfw/codecs.h"
#include "platform/vfw/save_options_dialog.h"
#include "platform/vfw/vfw.h"

namespace {

std::mutex g_hookMutex;
AviSaveOptionsHook g_hook = nullptr;
void* g_hookContext = nullptr;

}  // namespace

AviSaveOptionsHook PelmoSetAviSaveOptionsHook(AviSaveOptionsHook hook, void* context) {
    std::lock_guard lock(g_hookMutex);
    const AviSaveOptionsHook previous = g_hook;
    g_hook = hook;
    g_hookContext = context;
    return previous;
}

INT_PTR WINAPI AVISaveOptions(HWND hwnd, UINT uiFlags, int nStreams, PAVISTREAM* ppavi,
                              LPAVICOMPRESSOPTIONS* plpOptions) {
    if (nStreams < 1 || ppavi == nullptr || plpOptions == nullptr || plpOptions[0] == nullptr)
        return AVIERR_BADPARAM;
    // Only the first stream is offered a choice; this platform writes one per file.
    AVICOMPRESSOPTIONS options = *plpOptions[0];
    AviSaveOptionsHook hook;
    void* context;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
        context = g_hookContext;
    }
    const INT_PTR result = hook != nullptr
                               ? hook(hwnd, uiFlags, &options, context)
                               : PelmoRunVideoCompressionDialog(hwnd, uiFlags, &options);
    if (result == TRUE) *plpOptions[0] = options;
    return result;
}

LONG WINAPI AVISaveOptionsFree(int nStreams, LPAVICOMPRESSOPTIONS* plpOptions) {
    // The compressors keep no format and no private parameters to free; the pointer
    // fields are only cleared.
    if (plpOptions == nullptr) return AVIERR_OK;
    for (int i = 0; i < nStreams; ++i) {
        if (plpOptions[i] == nullptr) continue;
        plpOptions[i]->lpFormat = plpOptions[i]->cbFormat = 0;
        plpOptions[i]->lpParms = plpOptions[i]->cbParms = 0;
    }
    return AVIERR_OK;
}
