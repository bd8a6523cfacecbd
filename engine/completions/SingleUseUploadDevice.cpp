/*
 * Hands out a request body from memory once, front to back; the read position only moves forward.
 */
#include "SingleUseUploadDevice.h"

#include <algorithm>
#include <cstring>

SingleUseUploadDevice::SingleUseUploadDevice(const QByteArray &body, QObject *parent)
    : QIODevice(parent), m_body(body)
{
    open(QIODevice::ReadOnly);
}

qint64 SingleUseUploadDevice::bytesAvailable() const
{
    // Bytes QIODevice has buffered have left m_body but not yet reached the reader, so they are
    // added.
    return m_body.size() - m_position + QIODevice::bytesAvailable();
}

qint64 SingleUseUploadDevice::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min(maxSize, m_body.size() - m_position);
    // Returns -1 at the end of the body, and 0 for an empty request before it.
    if (count <= 0)
        return m_position >= m_body.size() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_position, size_t(count));
    m_position += count;
    return count;
}
