/*
 * Collects coloured runs in text order and turns them back into plain text or into HTML. Runs are
 * only added at the end, so their order is the order of the code.
 */
#include "HighlightedCode.h"

QString HighlightedCode::plainText() const
{
    QString text;
    for (const CodeRun &run : runs)
        text += run.text;
    return text;
}

void HighlightedCode::append(const QString &text, const QColor &color, bool bold, bool italic)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty()) {
        CodeRun &last = runs.last();
        // Comparing with the last run alone is enough, since only neighbouring text can be joined
        // without changing the order.
        if (last.color == color && last.bold == bold && last.italic == italic) {
            last.text += text;
            return;
        }
    }
    runs.append(CodeRun{text, color, bold, italic});
}

QString HighlightedCode::toHtml() const
{
    // A pre block keeps spaces and line breaks as written, with a little air between lines;
    // the text view adds its own font.
    QString html = QStringLiteral("<pre style=\"margin:0; line-height:110%\">");
    for (const CodeRun &run : runs) {
        html += QStringLiteral("<span style=\"color:%1").arg(run.color.name(QColor::HexRgb));
        if (run.bold)
            html += QStringLiteral(";font-weight:bold");
        if (run.italic)
            html += QStringLiteral(";font-style:italic");
        html += QStringLiteral("\">");
        // Escaping keeps code such as `a < b` from being read as a tag by the text view.
        html += run.text.toHtmlEscaped();
        html += QStringLiteral("</span>");
    }
    html += QStringLiteral("</pre>");
    return html;
}
