#include "engine/recording_timer_dialog.h"

#include "platform/fw/afxdd.h"

namespace {
constexpr int kStartPicker = 1024;
constexpr int kDurationEdit = 1025;
}  // namespace

PelmoRecordingTimerDialog::PelmoRecordingTimerDialog(CWnd* parent)
    : CDialog(IDD, parent), minutes(0), start(0) {}

void PelmoRecordingTimerDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, okButton);
    DDX_Control(dx, IDCANCEL, cancelButton);
    DDX_Text(dx, kDurationEdit, minutes);
    DDX_DateTimeCtrl(dx, kStartPicker, start);
}
