#pragma once

#include "ShareSnapshotRenderer.h"

#include <QObject>
#include <QQmlEngine>

#include <memory>

class QScreen;

// Renders share cards with the real message views (ShareMessagesView) in a window that is
// never shown, in the dark look (its own QML engine, whose palette is forced dark), at the
// screen's pixel ratio, or 2 without a screen. The picture is taken once the message views
// have finished coming on screen.
class QuickShareSnapshotRenderer final : public QObject, public ShareSnapshotRenderer {
    Q_OBJECT

public:
    // Time the message views need to finish their appear animation.
    static constexpr int settleMilliseconds = 450;

    explicit QuickShareSnapshotRenderer(QObject *parent = nullptr);

    void render(const ShareCard &card, std::function<void(const QImage &)> done) override;

    // Pixels per point of the picture.
    static double pictureScale(const QScreen *screen);

private:
    // Made on the first picture: most runs share nothing, and an engine costs start-up time.
    QQmlEngine &engine();

    std::unique_ptr<QQmlEngine> m_engine;
};
