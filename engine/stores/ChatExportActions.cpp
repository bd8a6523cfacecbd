/*
 * Turns chat content into things the user can take away: a share picture, a PNG file or a Markdown
 * file. Each action works on the current store and does nothing without one. The share picture
 * goes back into the store through a callback, while the two file actions ask a save panel for a
 * path, build the bytes in memory and pass them to one shared atomic write. Failed saves are
 * reported as toasts on the store.
 */
#include "ChatExportActions.h"

#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "MarkdownExport.h"

#include <QBuffer>
#include <QSaveFile>

#include <algorithm>

namespace {

const Toast imageSaved{Toast::Success, QStringLiteral("Image saved!"), 3.0};
const Toast imageSaveFailed{Toast::Error, QStringLiteral("Save image falied!"), 3.0};
const Toast markdownExportFailed{Toast::Error, QStringLiteral("Export messages failed!"), 3.0};
const Toast nothingToExport{Toast::Info, QStringLiteral("Nothing to export: the chat is empty."), 3.0};

// Without a shared panel the result is nullopt, which the callers treat as no path chosen: they
// stop without writing or showing a toast.
std::optional<QString> runPanel(const SavePanelRequest &request)
{
    SavePanel *panel = SavePanel::shared();
    if (!panel)
        return std::nullopt;
    return panel->run(request);
}

} // namespace

ChatExportActions::ChatExportActions(QObject *parent) : QObject(parent) {}

void ChatExportActions::setStore(ConversationViewModel *store)
{
    // Setting the same store again returns early, so storeChanged is emitted only for a real
    // change.
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
}

ShareCard ChatExportActions::shareCardFor(const Conversation &conversation, const QList<ChatMessage> &messages,
                                          const ChatMessage &message, double width)
{
    ShareCard card;
    card.title = conversation.title;
    card.prompt = conversation.prompt.isEmpty() ? QStringLiteral("Your ultimate AI assistant") : conversation.prompt;
    // The message being answered goes on the card first, so the card reads as question then
    // answer. If no message has that id, the card holds the given message alone.
    const auto answered = std::find_if(messages.cbegin(), messages.cend(),
                                       [&](const ChatMessage &m) { return m.id == message.replyToId; });
    if (answered != messages.cend())
        card.messages.append(*answered);
    card.messages.append(message);
    // This only caps the width: anything below maximumCardWidth, even zero, passes through
    // unchanged.
    card.width = std::min(width, maximumCardWidth);
    return card;
}

void ChatExportActions::makeShareSnapshot(const QVariant &message, double width)
{
    // The type must match exactly; a variant holding anything else is ignored without a signal.
    if (message.metaType() == QMetaType::fromType<ChatMessage>())
        makeShareSnapshot(message.value<ChatMessage>(), width);
}

void ChatExportActions::makeShareSnapshot(const ChatMessage &message, double width)
{
    if (!m_store)
        return;
    const ShareCard card = shareCardFor(m_store->conversation(), m_store->messages(), message, width);
    // Rendering may outlast either object, so both are held weakly. The store is the one current
    // at the start: a later setStore does not redirect the picture. If only this object is gone,
    // the store still gets the picture but no signal is emitted.
    QPointer<ChatExportActions> self(this);
    QPointer<ConversationViewModel> store(m_store);
    auto deliver = [self, store](const QImage &image) {
        if (!store)
            return;
        // Set before the signal, so a slot on shareSnapshotMade already finds the new picture in
        // the store.
        store->setShareSnapshot(QVariant::fromValue(image));
        if (self)
            emit self->shareSnapshotMade();
    };
    if (ShareSnapshotRenderer *renderer = ShareSnapshotRenderer::shared())
        renderer->render(card, deliver);
    else
        deliver(QImage()); // an empty picture stands in for one that could not be rendered
}

bool ChatExportActions::writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open or short write leaves an existing file at path as it was. The tests run in order, and
    // commit is reached only after all bytes were accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

std::optional<QString> ChatExportActions::imageSaveURL() const
{
    return runPanel({SavePanelRequest::ContentType::Png, QStringLiteral("Save your image"),
                     QStringLiteral("Choose a folder and a name to store the image."),
                     QStringLiteral("Image file name:"), QString()});
}

std::optional<QString> ChatExportActions::markdownSaveURL() const
{
    return runPanel({SavePanelRequest::ContentType::Text, QStringLiteral("Export your messages"),
                     QStringLiteral("Choose a folder and a name to store the Markdown file."),
                     QStringLiteral("Messages file name:"), QStringLiteral("Untitled.md")});
}

void ChatExportActions::saveImage(const QVariant &image)
{
    if (!m_store)
        return;
    const std::optional<QString> path = imageSaveURL();
    if (!path)
        return;
    // A variant that is not a QImage becomes a null picture, which ends in the failure toast
    // below.
    const QImage picture = image.metaType() == QMetaType::fromType<QImage>() ? image.value<QImage>() : QImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    // Each step runs only if the one before succeeded: a null picture is never encoded, and a
    // failed encoding never reaches the chosen path.
    const bool saved = !picture.isNull() && picture.save(&buffer, "PNG") && writeAtomically(*path, png, &error);
    m_store->setSaveImageToast(saved ? imageSaved : imageSaveFailed);
}

void ChatExportActions::exportMarkdown()
{
    if (!m_store)
        return;
    // An empty chat would make an empty file: no panel is shown, and the toast says why.
    if (m_store->messages().isEmpty()) {
        m_store->setToast(nothingToExport);
        return;
    }
    const std::optional<QString> path = markdownSaveURL();
    if (!path)
        return;
    QString error;
    // Success returns without a toast; only a failed write is logged and shown.
    if (writeAtomically(*path, MarkdownExport::markdownExportData(m_store->messages()), &error))
        return;
    Diagnostics::print(QStringLiteral("saveFailed: ") + error);
    m_store->setToast(markdownExportFailed);
}
