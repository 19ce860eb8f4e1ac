// The resources of the platform's own "Video Compression" dialog (vfw.rc). The IDs lie
// far above the program's, because all resources share one module.
#pragma once

#define IDD_VIDEO_COMPRESSION 32512
#define IDC_VC_COMPRESSOR 32513
#define IDC_VC_QUALITY_LABEL 32514
#define IDC_VC_QUALITY_VALUE 32515
#define IDC_VC_QUALITY 32516
#define IDC_VC_KEYFRAME 32517
#define IDC_VC_KEYFRAME_EVERY 32518
#define IDC_VC_KEYFRAME_UNIT 32519
#define IDC_VC_DATARATE 32520
#define IDC_VC_DATARATE_KB 32521
#define IDC_VC_DATARATE_UNIT 32522
#define IDC_VC_COMPRESSOR_LABEL 32523
