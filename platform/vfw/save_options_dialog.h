// The "Video Compression" dialog behind AVISaveOptions.
#pragma once

#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw.h"

// Runs the dialog modally over owner, starting from *options; on OK fills them in and
// returns TRUE, on Cancel returns FALSE and leaves them.
INT_PTR PelmoRunVideoCompressionDialog(HWND owner, UINT flags, AVICOMPRESSOPTIONS* options);

// What OK gives for the codec chosen in the dialog and the values of its controls: valid
// flags, the codec's code, and the settings the codec has (the others keep theirs).
AVICOMPRESSOPTIONS PelmoVfwOptionsFromChoice(const AVICOMPRESSOPTIONS& start,
                                             const PelmoVfwCodec& codec, DWORD quality,
                                             bool keyFrames, DWORD keyFrameEvery, bool dataRate,
                                             DWORD kilobytesPerSecond);
