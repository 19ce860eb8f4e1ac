// The program's resource and control IDs, shared by the resource script and the code.
#pragma once

// Dialog templates, icon and bitmap.
#define IDD_PELMOTV_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_RECORDING_TIMER 131
#define IDB_MONITOR 132
#define IDD_CHANNELS 133
#define IDD_MANUAL 134
#define IDD_SCAN 135

// The control panel (template 102).
#define IDC_SPIN_HADJUST 1004
#define IDC_SPIN_VADJUST 1005
#define IDC_SPIN_VSTEP 1007
#define IDC_RECORD 1008
#define IDC_NEW 1009
#define IDC_EJECT 1010
#define IDC_LABEL_HADJUST 1011
#define IDC_LABEL_VADJUST 1012
#define IDC_LABEL_VSTEP 1013
#define IDC_CHANNELS 1014
#define IDC_CLOSE 1020
#define IDC_CHANNEL_SLIDER 1021
#define IDC_POWEROFF 1022
#define IDC_TIMER 1023

// The Recording Timer dialog (template 131); its up-down reuses the ID 1004.
#define IDC_TIMER_START 1024
#define IDC_TIMER_DURATION 1025
#define IDC_TIMER_SPIN 1004

// The Channels, Manual and Scan dialogs (templates 133, 134, 135).
#define IDC_MANUAL 3
#define IDC_SCAN 4
#define IDC_REMOVE 5
#define IDC_CHANNEL_LIST 1029
#define IDC_FREQUENCY 1030
#define IDC_SCAN_VIEW 1031
