#pragma once

#include "ChatMessage.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// What the share picture shows: a heading, a sub-heading and the messages, in order.
struct ShareCard {
    QString title;
    QString prompt;
    QList<ChatMessage> messages;
    double width = 560; // points

    friend bool operator==(const ShareCard &, const ShareCard &) = default;
};

// Renders share cards into pictures (the shell's renders the real message views offscreen, in
// the dark look). `done` gets the picture on the main loop; an empty image when rendering failed.
class ShareSnapshotRenderer {
public:
    virtual ~ShareSnapshotRenderer() = default;
    virtual void render(const ShareCard &card, std::function<void(const QImage &)> done) = 0;

    // The process-wide renderer (none until the shell installs one). Not owned.
    static ShareSnapshotRenderer *shared();
    static void setShared(ShareSnapshotRenderer *renderer);
};
