#pragma once

#include <QByteArray>
#include <QIODevice>

// The body of a request that must go out at most once: it can be read through one time and
// cannot be rewound. Qt Network sends a request again by itself when a server closes the
// connection without a reply or answers with something that is not HTTP; with this body (not
// buffered by Qt, see QNetworkRequest::DoNotBufferUploadDataAttribute) a second send finds
// nothing to send and the reply fails with QNetworkReply::ContentReSendError instead.
class SingleUseUploadDevice : public QIODevice {
    Q_OBJECT

public:
    explicit SingleUseUploadDevice(const QByteArray &body, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 size() const override { return m_body.size(); }
    // A second send starts by rewinding the body: refused.
    bool reset() override { return false; }
    bool atEnd() const override { return m_position >= m_body.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_body;
    qint64 m_position = 0;
};
