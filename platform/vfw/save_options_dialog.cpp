// The "Video Compression" dialog.
#include "platform/vfw/save_options_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/controls/commctrl.h"
#include "platform/controls/controls.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/user.h"
#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw_resource.h"

namespace pelmo::vfw {
void RegisterResources();  // generated from vfw.rc
}  // namespace pelmo::vfw

namespace {

// What the dialog edits, and what OK gives back.
struct Choice {
    UINT flags;
    AVICOMPRESSOPTIONS options;
};

// The codecs' own defaults where the options do not say.
constexpr DWORD kDefaultQuality = 7500;
constexpr DWORD kDefaultKeyFrames = 15;
constexpr DWORD kDefaultKilobytes = 300;

const PelmoVfwCodec* Selected(HWND dialog) {
    const LRESULT index = SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_GETCURSEL, 0, 0);
    const PelmoVfwCodec* codec = PelmoVfwCodecAt(static_cast<int>(index));
    return codec != nullptr ? codec : PelmoVfwCodecAt(0);
}

void ShowQuality(HWND dialog) {
    const LRESULT position = SendDlgItemMessageA(dialog, IDC_VC_QUALITY, TBM_GETPOS, 0, 0);
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(position));
    SetDlgItemTextA(dialog, IDC_VC_QUALITY_VALUE, text);
}

void Enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// A setting the chosen codec does not have is greyed out.
void UpdateControls(HWND dialog) {
    const PelmoVfwCodec* codec = Selected(dialog);
    for (int id : {IDC_VC_QUALITY_LABEL, IDC_VC_QUALITY_VALUE, IDC_VC_QUALITY})
        Enable(dialog, id, codec->hasQuality);
    const bool keyChecked = IsDlgButtonChecked(dialog, IDC_VC_KEYFRAME) == BST_CHECKED;
    Enable(dialog, IDC_VC_KEYFRAME, codec->hasKeyFrames);
    Enable(dialog, IDC_VC_KEYFRAME_EVERY, codec->hasKeyFrames && keyChecked);
    Enable(dialog, IDC_VC_KEYFRAME_UNIT, codec->hasKeyFrames);
    const bool rateChecked = IsDlgButtonChecked(dialog, IDC_VC_DATARATE) == BST_CHECKED;
    Enable(dialog, IDC_VC_DATARATE, codec->hasDataRate);
    Enable(dialog, IDC_VC_DATARATE_KB, codec->hasDataRate && rateChecked);
    Enable(dialog, IDC_VC_DATARATE_UNIT, codec->hasDataRate);
}

void Initialise(HWND dialog, const Choice& choice) {
    const AVICOMPRESSOPTIONS& o = choice.options;
    // The codec the options name, or the first one when it is not installed.
    int selected = 0;
    for (int i = 0; i < PelmoVfwCodecCount(); ++i) {
        const PelmoVfwCodec* codec = PelmoVfwCodecAt(i);
        SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(codec->name));
        if (codec == PelmoVfwFindCodec(o.fccHandler)) selected = i;
    }
    SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);

    const DWORD quality = o.dwQuality <= ICQUALITY_HIGH ? o.dwQuality : kDefaultQuality;
    SendDlgItemMessageA(dialog, IDC_VC_QUALITY, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
    SendDlgItemMessageA(dialog, IDC_VC_QUALITY, TBM_SETPAGESIZE, 0, 10);
    SendDlgItemMessageA(dialog, IDC_VC_QUALITY, TBM_SETPOS, TRUE,
                        static_cast<LPARAM>((quality + 50) / 100));
    ShowQuality(dialog);

    const bool keyFrames = (choice.flags & ICMF_CHOOSE_KEYFRAME) != 0;
    const bool dataRate = (choice.flags & ICMF_CHOOSE_DATARATE) != 0;
    for (int id : {IDC_VC_KEYFRAME, IDC_VC_KEYFRAME_EVERY, IDC_VC_KEYFRAME_UNIT})
        ShowWindow(GetDlgItem(dialog, id), keyFrames ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_VC_DATARATE, IDC_VC_DATARATE_KB, IDC_VC_DATARATE_UNIT})
        ShowWindow(GetDlgItem(dialog, id), dataRate ? SW_SHOW : SW_HIDE);
    CheckDlgButton(dialog, IDC_VC_KEYFRAME,
                   (o.dwFlags & AVICOMPRESSF_KEYFRAMES) ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, IDC_VC_KEYFRAME_EVERY,
                  o.dwKeyFrameEvery != 0 ? o.dwKeyFrameEvery : kDefaultKeyFrames, FALSE);
    CheckDlgButton(dialog, IDC_VC_DATARATE,
                   (o.dwFlags & AVICOMPRESSF_DATARATE) ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, IDC_VC_DATARATE_KB,
                  o.dwBytesPerSecond != 0 ? o.dwBytesPerSecond / 1024 : kDefaultKilobytes, FALSE);
    for (int id : {IDC_VC_KEYFRAME_EVERY, IDC_VC_DATARATE_KB})
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 7, 0);
    UpdateControls(dialog);
}

void Accept(HWND dialog, Choice* choice) {
    const UINT keyFrameEvery = GetDlgItemInt(dialog, IDC_VC_KEYFRAME_EVERY, nullptr, FALSE);
    const UINT kilobytes = GetDlgItemInt(dialog, IDC_VC_DATARATE_KB, nullptr, FALSE);
    const LRESULT position = SendDlgItemMessageA(dialog, IDC_VC_QUALITY, TBM_GETPOS, 0, 0);
    choice->options = PelmoVfwOptionsFromChoice(
        choice->options, *Selected(dialog), static_cast<DWORD>(position) * 100,
        (choice->flags & ICMF_CHOOSE_KEYFRAME) &&
            IsDlgButtonChecked(dialog, IDC_VC_KEYFRAME) == BST_CHECKED,
        keyFrameEvery,
        (choice->flags & ICMF_CHOOSE_DATARATE) &&
            IsDlgButtonChecked(dialog, IDC_VC_DATARATE) == BST_CHECKED,
        kilobytes);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            Initialise(dialog, *reinterpret_cast<Choice*>(lparam));
            return TRUE;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lparam) == GetDlgItem(dialog, IDC_VC_QUALITY))
                ShowQuality(dialog);
            return TRUE;
        case WM_COMMAND: {
            auto* choice = reinterpret_cast<Choice*>(GetWindowLongPtrA(dialog, DWLP_USER));
            switch (LOWORD(wparam)) {
                case IDOK:
                    Accept(dialog, choice);
                    EndDialog(dialog, TRUE);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, FALSE); return TRUE;
                case IDC_VC_COMPRESSOR:
                    if (HIWORD(wparam) == CBN_SELCHANGE) UpdateControls(dialog);
                    return TRUE;
                case IDC_VC_KEYFRAME:
                case IDC_VC_DATARATE: UpdateControls(dialog); return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

}  // namespace

AVICOMPRESSOPTIONS PelmoVfwOptionsFromChoice(const AVICOMPRESSOPTIONS& start,
                                             const PelmoVfwCodec& codec, DWORD quality,
                                             bool keyFrames, DWORD keyFrameEvery, bool dataRate,
                                             DWORD kilobytesPerSecond) {
    AVICOMPRESSOPTIONS options = start;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = codec.fccHandler;
    if (codec.hasQuality) options.dwQuality = quality > ICQUALITY_HIGH ? ICQUALITY_HIGH : quality;
    options.dwFlags = AVICOMPRESSF_VALID;
    if (codec.hasKeyFrames && keyFrames && keyFrameEvery > 0) {
        options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
        options.dwKeyFrameEvery = keyFrameEvery;
    }
    if (codec.hasDataRate && dataRate && kilobytesPerSecond > 0) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        options.dwBytesPerSecond = kilobytesPerSecond * 1024;
    }
    // No compressor here keeps a format or private parameters.
    options.lpFormat = options.cbFormat = 0;
    options.lpParms = options.cbParms = 0;
    return options;
}

INT_PTR PelmoRunVideoCompressionDialog(HWND owner, UINT flags, AVICOMPRESSOPTIONS* options) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        pelmo::vfw::RegisterResources();
        RegisterControlClasses();
    });
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCE(IDD_VIDEO_COMPRESSION), RT_DIALOG);
    HGLOBAL data = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
    const auto* tmpl = static_cast<LPCDLGTEMPLATEA>(data != nullptr ? LockResource(data) : nullptr);
    if (tmpl == nullptr) return AVIERR_ERROR;
    Choice choice{flags, *options};
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, tmpl, owner, &DialogProc,
                                                   reinterpret_cast<LPARAM>(&choice));
    if (result == -1) return AVIERR_ERROR;
    if (result == TRUE) *options = choice.options;
    return result == TRUE ? TRUE : FALSE;
}
