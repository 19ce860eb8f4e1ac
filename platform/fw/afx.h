// The application framework in one include.
#pragma once

#include "platform/fw/afxdebug.h"
#include "platform/fw/carchive.h"
#include "platform/fw/cdc.h"
#include "platform/fw/cexception.h"
#include "platform/fw/cfile.h"
#include "platform/fw/cmdtarget.h"
#include "platform/fw/cobject.h"
#include "platform/fw/collections.h"
#include "platform/fw/csync.h"
#include "platform/fw/cstring.h"
#include "platform/fw/ctime.h"
#include "platform/fw/cwinapp.h"
#include "platform/fw/cwinthread.h"
#include "platform/fw/cwnd.h"
#include "platform/fw/gdiobj.h"
#include "platform/fw/textconv.h"
