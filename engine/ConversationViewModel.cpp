/*
 * Holds the state of one chat for its views: the open conversation, its messages, the input text,
 * the prompts, toasts and dialog flags, each announced by a signal. Message edits change
 * m_messages first and publishMessages() then pushes the whole list to the item model, so both
 * show the same content. Input text and prompts feed matchingPrompts(), whose result refills a
 * second model through chained signals. A retry passes the last message's id to a reply streamer
 * that is created on first use and works on this object.
 */
#include "ConversationViewModel.h"

#include "ChatCompletionsClient.h"
#include "ChatReplyStreamer.h"

#include <algorithm>

namespace {

// Spaces and tabs (the horizontal white space), not line breaks.
bool isHorizontalSpace(QChar c)
{
    // Unicode classes the tab as a control character, so the category test alone would miss it.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString stripHorizontalSpace(const QString &text)
{
    // Moves both ends inward. For a text of spaces only, begin reaches end, the second loop does
    // not run and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

template <typename T>
QVariant optionalToVariant(const std::optional<T> &value)
{
    // An absent value becomes an invalid QVariant, which QML sees as undefined.
    return value ? QVariant::fromValue(*value) : QVariant();
}

template <typename T>
std::optional<T> variantToOptional(const QVariant &value)
{
    // The stored type must be exactly T; nothing is converted. A string given to setToastVariant()
    // therefore yields nullopt and clears the toast.
    if (value.metaType() == QMetaType::fromType<T>())
        return value.value<T>();
    return std::nullopt;
}

QVariantList toVariantList(const QList<Conversation> &conversations)
{
    QVariantList list;
    list.reserve(conversations.size());
    for (const Conversation &conversation : conversations)
        list.append(QVariant::fromValue(conversation));
    return list;
}

} // namespace

ConversationViewModel::ConversationViewModel(QObject *parent)
    : QObject(parent), m_conversation(defaultMainConversation())
{
    // Either change re-emits matchingPromptsChanged, and the last connection then refilters the
    // prompts, so no setter has to refresh the matching model itself.
    connect(this, &ConversationViewModel::inputTextChanged, this, &ConversationViewModel::matchingPromptsChanged);
    connect(this, &ConversationViewModel::promptsChanged, this, &ConversationViewModel::matchingPromptsChanged);
    connect(this, &ConversationViewModel::matchingPromptsChanged, this,
            [this] { m_matchingPromptModel.setConversations(matchingPrompts()); });
}

void ConversationViewModel::setConversation(const Conversation &conversation)
{
    // Written every time: a conversation with a NaN field never compares equal to itself.
    m_conversation = conversation;
    emit conversationChanged();
}

// Keeps the given order; the list is sorted by time only at the next upsertMessage().
void ConversationViewModel::setMessages(const QList<ChatMessage> &messages)
{
    m_messages = messages;
    publishMessages();
}

void ConversationViewModel::publishMessages()
{
    // The model is filled before the signal, so a listener that reads it sees the new list.
    m_messageModel.setMessages(m_messages);
    emit messagesChanged();
}

void ConversationViewModel::setInputText(const QString &text)
{
    // Stops a two-way text binding from echoing, and spares refiltering the prompts for an
    // unchanged text.
    if (m_inputText == text)
        return;
    m_inputText = text;
    emit inputTextChanged();
}

void ConversationViewModel::setIsSending(bool sending)
{
    if (m_isSending == sending)
        return;
    m_isSending = sending;
    emit isSendingChanged();
}

void ConversationViewModel::setErrorText(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

// Body shared by the plain bool setters: store and emit only on a real change.
#define TOVIK_FLAG_SETTER(Setter, member, signal) \
    void ConversationViewModel::Setter(bool value) \
    { \
        if (member == value) \
            return; \
        member = value; \
        emit signal(); \
    }

TOVIK_FLAG_SETTER(setShowAddConversation, m_showAddConversation, showAddConversationChanged)
TOVIK_FLAG_SETTER(setShowClearMessageAlert, m_showClearMessageAlert, showClearMessageAlertChanged)
TOVIK_FLAG_SETTER(setShowParamEditSheetView, m_showParamEditSheetView, showParamEditSheetViewChanged)
TOVIK_FLAG_SETTER(setShowCommands, m_showCommands, showCommandsChanged)
TOVIK_FLAG_SETTER(setIsTovikProcessing, m_isTovikProcessing, isTovikProcessingChanged)

#undef TOVIK_FLAG_SETTER

void ConversationViewModel::setToast(const std::optional<Toast> &toast)
{
    // An equal toast is not announced again; showing the same one twice needs a nullopt in
    // between.
    if (m_toast == toast)
        return;
    m_toast = toast;
    emit toastChanged();
}

QVariant ConversationViewModel::toastVariant() const
{
    return optionalToVariant(m_toast);
}

void ConversationViewModel::setToastVariant(const QVariant &toast)
{
    setToast(variantToOptional<Toast>(toast));
}

void ConversationViewModel::setTappedMessageId(const QString &id)
{
    if (m_tappedMessageId == id)
        return;
    m_tappedMessageId = id;
    emit tappedMessageIdChanged();
}

void ConversationViewModel::setSelectedPrompt(const std::optional<Conversation> &prompt)
{
    // No comparison here, so choosing the same prompt again is announced again.
    m_selectedPrompt = prompt;
    emit selectedPromptChanged();
}

QVariant ConversationViewModel::selectedPromptVariant() const
{
    return optionalToVariant(m_selectedPrompt);
}

void ConversationViewModel::setSelectedPromptVariant(const QVariant &prompt)
{
    setSelectedPrompt(variantToOptional<Conversation>(prompt));
}

void ConversationViewModel::setPrompts(const QList<Conversation> &prompts)
{
    m_prompts = prompts;
    emit promptsChanged();
}

QVariantList ConversationViewModel::promptsVariant() const
{
    return toVariantList(m_prompts);
}

void ConversationViewModel::setSaveImageToast(const std::optional<Toast> &toast)
{
    if (m_saveImageToast == toast)
        return;
    m_saveImageToast = toast;
    emit saveImageToastChanged();
}

QVariant ConversationViewModel::saveImageToastVariant() const
{
    return optionalToVariant(m_saveImageToast);
}

void ConversationViewModel::setSaveImageToastVariant(const QVariant &toast)
{
    setSaveImageToast(variantToOptional<Toast>(toast));
}

void ConversationViewModel::setCurrentContextCount(int count)
{
    if (m_currentContextCount == count)
        return;
    m_currentContextCount = count;
    emit currentContextCountChanged();
}

void ConversationViewModel::setTovikStatus(const QString &status)
{
    if (m_tovikStatus == status)
        return;
    m_tovikStatus = status;
    emit tovikStatusChanged();
}

QList<Conversation> ConversationViewModel::matchingPrompts() const
{
    // Case and outer spaces do not count: the input " Tra " searches for "tra" and finds the title
    // "Translate". An empty search keeps each candidate that has prompt text.
    const QString search = stripHorizontalSpace(m_inputText.toLower());
    QList<Conversation> matches;
    for (const Conversation &candidate : m_prompts) {
        if (candidate.prompt.isEmpty())
            continue;
        if (search.isEmpty() || candidate.title.toLower().contains(search)
            || candidate.prompt.toLower().contains(search))
            matches.append(candidate);
    }
    return matches;
}

QVariantList ConversationViewModel::matchingPromptsVariant() const
{
    return toVariantList(matchingPrompts());
}

QList<ChatMessage> ConversationViewModel::messagesInContext() const
{
    // While sending, the window has one more place: a setting of 4 gives 5. A negative setting
    // ends as 0, an empty context.
    const qint64 window = std::max<qint64>(0, m_conversation.contextMessages + (m_isSending ? 1 : 0));
    qsizetype start = 0;
    // The context starts after the newest session marker; without a marker it starts at the first
    // message.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages[i].isNewSessionMarker()) {
            start = i + 1;
            break;
        }
    }
    QList<ChatMessage> candidates;
    for (qsizetype i = start; i < m_messages.size(); ++i) {
        if (!m_messages[i].isNewSessionMarker())
            candidates.append(m_messages[i]);
    }
    // Takes the newest messages: with 7 candidates and a window of 5, mid(2) drops the two oldest.
    const qsizetype keep = std::min<qsizetype>(candidates.size(), qsizetype(window));
    return candidates.mid(candidates.size() - keep);
}

void ConversationViewModel::upsertMessage(const ChatMessage &message)
{
    // A known id is replaced in place, so a streamed reply can be written again and again without
    // adding rows.
    const auto existing = std::find_if(m_messages.begin(), m_messages.end(),
                                       [&](const ChatMessage &m) { return m.id == message.id; });
    if (existing != m_messages.end())
        *existing = message;
    else
        m_messages.append(message);
    // Sorted after the replacement too, because the new version may carry another time. Messages
    // of equal time keep their order of arrival.
    std::stable_sort(m_messages.begin(), m_messages.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timeCreated < b.timeCreated; });
    publishMessages();
    // A marker starts a new context, so the count is renewed at once; other messages leave it as
    // it was.
    if (message.isNewSessionMarker())
        refreshContextCount();
}

void ConversationViewModel::deleteMessage(const ChatMessage &message)
{
    deleteMessageById(message.id);
}

void ConversationViewModel::deleteMessageById(const QString &id)
{
    m_messages.removeIf([&](const ChatMessage &m) { return m.id == id; });
    // Counting before the trim below gives the same number: with a marker at the end the context
    // is empty, however many markers follow each other.
    refreshContextCount();
    // A trailing run of markers shrinks to one; a list of markers only becomes empty.
    while (!m_messages.isEmpty() && m_messages.last().isNewSessionMarker()) {
        // Examples with M as a marker: [A, M, M] becomes [A, M], while [M, M] becomes [M] and then
        // an empty list.
        if (m_messages.size() == 1)
            m_messages.removeLast();
        else if (m_messages[m_messages.size() - 2].isNewSessionMarker())
            m_messages.removeLast();
        else
            break;
    }
    publishMessages();
}

void ConversationViewModel::clearMessages()
{
    m_messages.clear();
    publishMessages();
    refreshContextCount();
}

void ConversationViewModel::resetConversationState()
{
    // Goes through the setters so that views hear of each change. The open conversation and the
    // sending flag are left alone.
    setSelectedPrompt(std::nullopt);
    setInputText(QString());
    setErrorText(std::nullopt);
    setShowCommands(false);
    m_messages.clear();
    publishMessages();
    setCurrentContextCount(0);
}

void ConversationViewModel::setError(const QString &errorDescription, const ChatMessage &unfinishedReply)
{
    // Sending ends first, so the count renewed by deleteMessage() no longer includes the extra
    // place for a running request.
    setIsSending(false);
    setErrorText(errorDescription);
    deleteMessage(unfinishedReply);
}

void ConversationViewModel::refreshContextCount()
{
    setCurrentContextCount(int(messagesInContext().size()));
}

void ConversationViewModel::retryLastMessage()
{
    if (m_messages.isEmpty())
        return;
    // The old error goes away before the new attempt, and the sending flag is set before streaming
    // starts so that messagesInContext() already has its extra place.
    setErrorText(std::nullopt);
    setIsSending(true);
    streamReply(m_messages.last().id);
}

void ConversationViewModel::streamReply(const QString &replyToId)
{
    replyStreamer().streamReply(replyToId, ChatCompletionsClient::shared());
}

ChatReplyStreamer &ConversationViewModel::replyStreamer()
{
    // Created at the first reply and reused for later ones.
    if (!m_replyStreamer)
        m_replyStreamer = new ChatReplyStreamer(*this);
    return *m_replyStreamer;
}

void ConversationViewModel::setShareSnapshot(const QVariant &snapshot)
{
    m_shareSnapshot = snapshot;
    emit shareSnapshotChanged();
}
