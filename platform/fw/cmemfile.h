// The framework's file in memory: an archive can store into it and load from it, and the
// bytes then go to disk in one piece (ReplaceFileDurably).
#pragma once

#include <vector>

#include "platform/fw/cfile.h"

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    CMemFile() = default;
    // A file holding a copy of size bytes, positioned at their start.
    CMemFile(const BYTE* data, UINT size);
    ~CMemFile() override = default;

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_data.size(); }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_position; }
    void Flush() override {}
    void Close() override {}
    void Abort() override {}

    // The bytes written so far; valid until the next write.
    const BYTE* GetData() const { return m_data.data(); }

private:
    std::vector<BYTE> m_data;
    size_t m_position = 0;
};
