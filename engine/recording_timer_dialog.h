// PelmoRecordingTimerDialog: the "Recording Timer" dialog (template 131), where the user
// gives an unattended recording its start time of day and its duration in minutes.
#pragma once

#include "platform/fw/cdialog.h"
#include "platform/fw/ctime.h"
#include "platform/fw/ctrls.h"

class PelmoRecordingTimerDialog : public CDialog {
public:
    enum { IDD = 131 };

    explicit PelmoRecordingTimerDialog(CWnd* parent = nullptr);

    // Exchanged with the duration's edit (an integer, or the framework's warning) and
    // with the picker's time of day.
    int minutes;
    CTime start;

protected:
    void DoDataExchange(CDataExchange* dx) override;

    CButton okButton;
    CButton cancelButton;
};
