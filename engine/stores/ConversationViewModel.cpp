/*
 * Holds the state of the open chat and keeps its messages ordered by creation time. A whole list
 * is sorted on arrival, while single messages are placed by a search that starts at the newest
 * end, and the rows themselves live in the message model. A count per id is kept beside the rows
 * and must change with them, since lookups rely on it. The size of the context window depends on
 * the rows, the conversation and the sending flag, and is stored only when refreshed explicitly.
 * Typed text also filters the prompts, and replies are handed to a streamer created on first use.
 */
#include "ConversationViewModel.h"

#include "ChatCompletionsClient.h"
#include "ChatReplyStreamer.h"

#include <algorithm>

namespace {

// Spaces and tabs (the horizontal white space), not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims both ends only, and a line break stops the trimming: a space, "hi", a line break and a
// space become "hi" and the line break. Text made up of spaces gives an empty string.
QString stripHorizontalSpace(const QString &text)
{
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
    return value ? QVariant::fromValue(*value) : QVariant();
}

template <typename T>
std::optional<T> variantToOptional(const QVariant &value)
{
    // The type must match exactly, with no conversion. An invalid variant, or one of another type,
    // gives no value, which is how a property is cleared through its variant setter.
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
    // A change of the text or of the prompts is passed on as a change of the matches, and that
    // signal in turn refills the model of matching prompts. A setter therefore only has to emit
    // its own signal.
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

void ConversationViewModel::setMessages(const QList<ChatMessage> &messages)
{
    QList<ChatMessage> sorted = messages;
    // The stable sort keeps messages of the same time in the order they were given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timeCreated < b.timeCreated; });
    // The counts are rebuilt from scratch with the rows; an id that occurs twice is counted as 2.
    m_idCounts.clear();
    for (const ChatMessage &message : sorted)
        ++m_idCounts[message.id];
    m_messageModel.setMessages(sorted);
    emit messagesChanged();
}

void ConversationViewModel::setInputText(const QString &text)
{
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

// Each generated setter returns early on an equal value, so its signal means a real change.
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
    // Set and announced on every call, without comparing it with the old prompt.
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
    // Both sides are lowered, so case does not matter: " Code " is searched as "code" and also
    // finds the title "Decode".
    const QString search = stripHorizontalSpace(m_inputText.toLower());
    QList<Conversation> matches;
    for (const Conversation &candidate : m_prompts) {
        // An entry without prompt text is left out even when its title matches.
        if (candidate.prompt.isEmpty())
            continue;
        // Blank input matches every prompt that has text.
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

// The context window is the newest messages after the last marker, so only the last `window`
// rows are ever looked at.
qsizetype ConversationViewModel::contextWindowStart(const QList<ChatMessage> &messages, qint64 contextMessages,
                                                    bool isSending)
{
    // Sending widens the window by one message, and a negative setting counts as 0. With 10
    // messages, a setting of 4 and sending on, the window is 5 and starts at row 5.
    const qint64 window = std::max<qint64>(0, contextMessages + (isSending ? 1 : 0));
    const qsizetype start = messages.size() - std::min<qint64>(window, messages.size());
    // Going backwards finds the newest marker first. In the example, a marker in row 7 moves the
    // start to 8, and one in row 3 is never reached. A marker in the last row returns the list's
    // size, an empty context.
    for (qsizetype i = messages.size() - 1; i >= start; --i) {
        if (messages[i].isNewSessionMarker())
            return i + 1;
    }
    return start;
}

QList<ChatMessage> ConversationViewModel::messagesInContext() const
{
    return messages().mid(contextWindowStart(messages(), m_conversation.contextMessages, m_isSending));
}

int ConversationViewModel::messagesInContextCount() const
{
    return int(messages().size() - contextWindowStart(messages(), m_conversation.contextMessages, m_isSending));
}

qsizetype ConversationViewModel::rowOfMessage(const QString &id) const
{
    // The count answers for an unknown id without a scan, which is the usual case for a new
    // message.
    const qsizetype count = m_idCounts.value(id);
    if (count == 0)
        return -1;
    const QList<ChatMessage> &messages = this->messages();
    // This branch relies on the count being right: if no row had the id, the result would be the
    // list's size, not -1.
    if (count > 1)  // the first of several messages with this id
        return std::find_if(messages.begin(), messages.end(), [&](const ChatMessage &m) { return m.id == id; })
            - messages.begin();
    // The message being updated is nearly always one of the newest.
    for (qsizetype row = messages.size() - 1; row >= 0; --row) {
        if (messages[row].id == id)
            return row;
    }
    return -1;
}

void ConversationViewModel::forgetMessageId(const QString &id)
{
    // Takes off one occurrence and drops the entry at zero, so ids of deleted messages do not pile
    // up.
    const auto entry = m_idCounts.find(id);
    if (entry != m_idCounts.end() && --entry.value() == 0)
        m_idCounts.erase(entry);
}

namespace {

// The first of `count` rows for which `isBefore` is false, when it holds for a prefix of them.
// Searched from the end in growing steps, so a row near the end is found in a few probes.
template <typename IsBefore>
qsizetype firstRowNotBefore(qsizetype count, IsBefore isBefore)
{
    qsizetype high = count;  // rows from `high` on are not before
    qsizetype low = 0;
    // With 100 rows and the answer 97, the probes are 99, 97 and 93. Row 93 is before, which
    // leaves 94 to 97 for the halving below. If no row is before, `high` runs down to 0 and 0 is
    // returned.
    for (qsizetype step = 1; high > 0; step *= 2) {
        const qsizetype probe = std::max<qsizetype>(0, high - step);
        if (isBefore(probe)) {
            low = probe + 1;
            break;
        }
        high = probe;
    }
    // Rows below `low` are known to be before and rows from `high` on are not, so the two meet at
    // the answer.
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (isBefore(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return high;
}

} // namespace

void ConversationViewModel::upsertMessage(const ChatMessage &message)
{
    // A reference to the model's own list, so it shows each row change at once; positions are
    // worked out before the rows are touched.
    const QList<ChatMessage> &messages = this->messages();
    const qint64 time = message.timeCreated;
    const qsizetype row = rowOfMessage(message.id);
    if (row < 0) {
        // Behind every message of the same or an earlier time.
        const qsizetype at = firstRowNotBefore(messages.size(), [&](qsizetype i) { return messages[i].timeCreated <= time; });
        m_messageModel.insertMessage(at, message);
        ++m_idCounts[message.id];
    } else if (messages[row].timeCreated == time) {
        m_messageModel.replaceMessage(row, message);
    } else {
        // Its place among the other rows (indices of the list without it): behind the earlier
        // times, in front of the later ones, and among equal times where its old row puts it.
        const auto timeAt = [&](qsizetype i) { return messages[i < row ? i : i + 1].timeCreated; };
        const qsizetype others = messages.size() - 1;
        const qsizetype first = firstRowNotBefore(others, [&](qsizetype i) { return timeAt(i) < time; });
        const qsizetype last = firstRowNotBefore(others, [&](qsizetype i) { return timeAt(i) <= time; });
        // `first` is never above `last`, as clamp requires. With times 10, 20, 30 and row 0
        // changed to 25, the others are 20 and 30, both bounds are 1, and the order becomes 20,
        // 25, 30.
        m_messageModel.moveMessage(row, std::clamp(row, first, last), message);
    }
    emit messagesChanged();
    // A marker cuts the context, so the stored count is renewed here; other messages leave it as
    // it is.
    if (message.isNewSessionMarker())
        refreshContextCount();
}

void ConversationViewModel::deleteMessage(const ChatMessage &message)
{
    deleteMessageById(message.id);
}

void ConversationViewModel::deleteMessageById(const QString &id)
{
    // Removes every message with this id. Row and count go down together, so the next lookup is
    // right and the loop ends when the count reaches 0.
    for (qsizetype row = rowOfMessage(id); row >= 0; row = rowOfMessage(id)) {
        m_messageModel.removeMessage(row);
        forgetMessageId(id);
    }
    // Trimming the markers below cannot change this count: it runs only when the last row is a
    // marker and leaves a marker last or no rows at all, and the context is empty in each case.
    refreshContextCount();
    // A trailing run of markers shrinks to one; a list of markers only becomes empty.
    const QList<ChatMessage> &messages = this->messages();
    // A message followed by three markers ends as the message and one marker; two markers alone
    // are both removed.
    while (!messages.isEmpty() && messages.last().isNewSessionMarker()) {
        if (messages.size() > 1 && !messages[messages.size() - 2].isNewSessionMarker())
            break;
        // The id is read from the row itself, so it has to be used before the row is removed.
        forgetMessageId(messages.last().id);
        m_messageModel.removeMessage(messages.size() - 1);
    }
    emit messagesChanged();
}

void ConversationViewModel::clearMessages()
{
    setMessages({});
    // Setting the messages does not touch the stored count, so it is brought up to date here.
    refreshContextCount();
}

void ConversationViewModel::resetConversationState()
{
    setSelectedPrompt(std::nullopt);
    setInputText(QString());
    setErrorText(std::nullopt);
    setShowCommands(false);
    setMessages({});
    setCurrentContextCount(0);
}

void ConversationViewModel::setError(const QString &errorDescription, const ChatMessage &unfinishedReply)
{
    // Sending ends first, so the count taken during the deletion uses the window without the extra
    // message.
    setIsSending(false);
    setErrorText(errorDescription);
    deleteMessage(unfinishedReply);
}

void ConversationViewModel::refreshContextCount()
{
    setCurrentContextCount(messagesInContextCount());
}

void ConversationViewModel::retryLastMessage()
{
    // Without a message there is nothing to answer, and the error and the sending flag stay as
    // they are.
    if (messages().isEmpty())
        return;
    setErrorText(std::nullopt);
    setIsSending(true);
    // The reply is asked for the newest message, whichever role it has.
    streamReply(messages().last().id);
}

void ConversationViewModel::streamReply(const QString &replyToId)
{
    replyStreamer().streamReply(replyToId, ChatCompletionsClient::shared());
}

ChatReplyStreamer &ConversationViewModel::replyStreamer()
{
    // Created for the first reply and used again for later ones.
    if (!m_replyStreamer)
        m_replyStreamer = new ChatReplyStreamer(*this);
    return *m_replyStreamer;
}

void ConversationViewModel::setShareSnapshot(const QVariant &snapshot)
{
    // Announced on every call, so taking the same picture again still notifies the views.
    m_shareSnapshot = snapshot;
    emit shareSnapshotChanged();
}
