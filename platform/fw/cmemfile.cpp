#include "platform/fw/cmemfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(const BYTE* data, UINT size) : m_data(data, data + size) {}

UINT CMemFile::Read(void* buffer, UINT count) {
    const size_t left = m_position < m_data.size() ? m_data.size() - m_position : 0;
    const size_t n = std::min<size_t>(count, left);
    if (n) std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    const size_t end = m_position + count;
    if (end > m_data.size()) m_data.resize(end);
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = end;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    LONGLONG base = from == begin     ? 0
                    : from == current ? static_cast<LONGLONG>(m_position)
                                      : static_cast<LONGLONG>(m_data.size());
    if (offset < -base) CFileException::ThrowErrno(EINVAL, m_strFileName);
    m_position = static_cast<size_t>(base + offset);
    return m_position;
}

void CMemFile::SetLength(ULONGLONG newLength) {
    m_data.resize(static_cast<size_t>(newLength));
    if (m_position > m_data.size()) m_position = m_data.size();
}
