/*
 * Turns a chat into Markdown bytes by collecting one role-labelled entry per message and joining
 * them, so an empty chat gives empty bytes.
 */
#include "MarkdownExport.h"

#include <QStringList>

QByteArray MarkdownExport::markdownExportData(const QList<ChatMessage> &messages)
{
    QStringList entries;
    entries.reserve(messages.size());
    for (const ChatMessage &message : messages)
        entries.append(QStringLiteral("**[") + message.role + QStringLiteral("]:** ") + message.content);
    return entries.join(QStringLiteral("\n\n")).toUtf8();
}
