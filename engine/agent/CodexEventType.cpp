/*
 * Maps event kinds to their wire texts and back through one constant table, so both directions and
 * the list of kinds share its order and spelling.
 */
#include "CodexEventType.h"

#include <array>

namespace CodexEventTypes {

namespace {

struct KindName {
    CodexEventType type;
    const char16_t *raw;
};

// Entries stand in the enum's order, because rawValue uses the enum's number as the index:
// toolCall is 2 and finds "tool_call". A new kind needs its entry at the same position and a
// larger array size.
constexpr std::array<KindName, 15> kindNames{{
    {CodexEventType::taskStarted, u"task_started"},
    {CodexEventType::delta, u"delta"},
    {CodexEventType::toolCall, u"tool_call"},
    {CodexEventType::toolLog, u"tool_log"},
    {CodexEventType::streamError, u"stream_error"},
    {CodexEventType::taskFinished, u"task_finished"},
    {CodexEventType::agentMessage, u"agent_message"},
    {CodexEventType::providerConfig, u"provider_config"},
    {CodexEventType::retry, u"retry"},
    {CodexEventType::tokenCount, u"token_count"},
    {CodexEventType::execCommandBegin, u"exec_command_begin"},
    {CodexEventType::execCommandOutputDelta, u"exec_command_output_delta"},
    {CodexEventType::execCommandEnd, u"exec_command_end"},
    {CodexEventType::error, u"error"},
    {CodexEventType::unknown, u"unknown"},
}};

} // namespace

QString rawValue(CodexEventType type)
{
    return QString::fromUtf16(kindNames[size_t(type)].raw);
}

// Case counts: "Delta" gives none, while the text "unknown" gives the kind unknown.
std::optional<CodexEventType> fromRawValue(QStringView raw)
{
    for (const KindName &kind : kindNames) {
        if (raw == QStringView(kind.raw))
            return kind.type;
    }
    return std::nullopt;
}

const QList<CodexEventType> &allCases()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<CodexEventType> cases = [] {
        QList<CodexEventType> list;
        for (const KindName &kind : kindNames)
            list.append(kind.type);
        return list;
    }();
    return cases;
}

} // namespace CodexEventTypes
