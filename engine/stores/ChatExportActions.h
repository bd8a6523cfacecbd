#pragma once

#include "ChatMessage.h"
#include "Conversation.h"
#include "SavePanel.h"
#include "ShareSnapshotRenderer.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

class ConversationViewModel;
Q_MOC_INCLUDE("ConversationViewModel.h")

// Takes a chat out of the application for one open-conversation store: a picture of one
// message with the message it answers (`makeShareSnapshot` into the store's `shareSnapshot`),
// saved as PNG (`saveImage`), and the whole chat as a Markdown file (`exportMarkdown`). Files
// are written atomically: a failed save leaves any earlier file as it was and shows an error
// toast; a cancelled save panel does nothing; an empty chat is not exported (a toast says so).
class ChatExportActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(ConversationViewModel *store READ store WRITE setStore NOTIFY storeChanged)

public:
    static constexpr double maximumCardWidth = 560;

    explicit ChatExportActions(QObject *parent = nullptr);

    ConversationViewModel *store() const { return m_store; }
    void setStore(ConversationViewModel *store);

    // The card for `message`: the conversation's title, its prompt (or "Your ultimate AI
    // assistant" when empty), the message it answers when found in `messages` followed by it,
    // and the smaller of `width` and 560.
    static ShareCard shareCardFor(const Conversation &conversation, const QList<ChatMessage> &messages,
                                  const ChatMessage &message, double width);
    // Writes `data` to `path` through a temporary file renamed into place.
    static bool writeAtomically(const QString &path, const QByteArray &data, QString *error);

    // Renders the card of `message` (a ChatMessage) and stores the picture in `shareSnapshot`.
    Q_INVOKABLE void makeShareSnapshot(const QVariant &message, double width);
    void makeShareSnapshot(const ChatMessage &message, double width);
    // Asks where to save `image` (a QImage) and writes it as PNG; the result goes to `saveImageToast`.
    Q_INVOKABLE void saveImage(const QVariant &image);
    // Asks where to save the chat and writes its Markdown; a failure goes to `toast`, and so does
    // an empty chat, for which no panel is shown and no file written.
    Q_INVOKABLE void exportMarkdown();

    std::optional<QString> imageSaveURL() const;
    std::optional<QString> markdownSaveURL() const;

signals:
    void storeChanged();
    // The picture of a makeShareSnapshot call is in the store.
    void shareSnapshotMade();

private:
    QPointer<ConversationViewModel> m_store;
};
