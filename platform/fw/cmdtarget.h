// The root of the classes that receive messages, and the message-map tables that route
// them. A map is a table of entries ending in an AfxSig_end entry, chained to the base
// class's map; the window classes add the ON_... entry macros and the dispatch.
#pragma once

#include "platform/fw/cobject.h"

class CCmdTarget;
typedef void (CCmdTarget::*AFX_PMSG)();

// Handler signatures (afxmsg.h lists them); 0 ends a table.
constexpr UINT_PTR AfxSig_end = 0;

// Command codes of OnCmdMsg: a command or control notification passes its code (0 for a
// menu command or accelerator); WM_NOTIFY passes MAKELONG(code, WM_NOTIFY); the idle
// update passes CN_UPDATE_COMMAND_UI with the CCmdUI as pExtra.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

// What OnCmdMsg found, when the caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // the window message
    UINT nCode;     // control notification or command code
    UINT nID;       // control id, 0 for window messages
    UINT nLastID;   // last id of a range
    UINT_PTR nSig;  // the handler's signature
    AFX_PMSG pfn;   // the handler
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, 0, 0, AfxSig_end, nullptr }                                                           \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Finds the handler of a command (nID, nCode) in the map and calls it: TRUE when
    // one was found and took the command. With handlerInfo, only reports the handler.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo);

protected:
    // The root map: no entries, no base.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    friend const AFX_MSGMAP* AfxGetMessageMap(const CCmdTarget* target);
};

// The message map of an object, for the dispatch code.
const AFX_MSGMAP* AfxGetMessageMap(const CCmdTarget* target);

// The first entry of a table (not of its base maps) that matches, or null.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP_ENTRY* entry, UINT message, UINT code,
                                            UINT id);

// The first matching entry of a map and of the maps it is chained to, or null.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntryInMap(const AFX_MSGMAP* map, UINT message, UINT code,
                                                 UINT id);
