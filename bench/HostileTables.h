/*
 * Pairs names with functions that build Markdown strings, which stress a table parser through
 * column count, row count, escapes, quoting or line ends. Helpers shape the wide, quoted and tall
 * tables; the list at the end adds strings written in place.
 */
#pragma once

#include <QList>
#include <QString>

#include <functional>

// Answers whose tables the Markdown library parses slowly or into very many cells, for the
// benchmarks that time parsing and frames.
struct HostileTable {
    const char *name;
    // Builds the text anew on each call, so the list holds no multi-megabyte strings.
    std::function<QString()> answer;
};

namespace hostile_tables {

inline QString wideTable(int columns)
{
    // Header and delimiter row must have equally many cells to form a table, so all rows grow
    // together.
    QString header = "|", rule = "|", row = "|";
    for (int column = 0; column < columns; ++column) {
        header += QStringLiteral(" h%1 |").arg(column);
        rule += "---|";
        row += " x |";
    }
    return header + "\n" + rule + "\n" + row + "\n";
}

inline QString quoted(const QString &text)
{
    QString lines = text;
    // Expects a final line feed; left in, it would become an extra "> " line. "a\nb\n" gives ">
    // a\n> b\n".
    lines.chop(1);
    return "> " + lines.replace("\n", "\n> ") + "\n";
}

inline QString tallTable(int rows)
{
    QString header = "|", rule = "|";
    for (int column = 0; column < 64; ++column) {
        header += QStringLiteral(" h%1 |").arg(column);
        rule += "---|";
    }
    // Each row has one cell, and GitHub-style tables fill in the other 63: 28,000 rows become
    // 1,792,000 cells.
    return header + "\n" + rule + "\n" + QStringLiteral("x\n").repeated(rows);
}

} // namespace hostile_tables

inline const QList<HostileTable> &hostileTables()
{
    using namespace hostile_tables;
    // In the escaped-bars row, each repeat's first bar is cell text and its second ends the cell.
    static const QList<HostileTable> all = {
        {"table body row of 32500 cells 65KB", [] { return "| a | b |\n|---|---|\n|" + QStringLiteral("x|").repeated(32'500) + "\n"; }},
        {"table body row of escaped bars 65KB", [] { return "| a | b |\n|---|---|\n|" + QStringLiteral("\\||").repeated(21'700) + "\n"; }},
        {"table 50000 columns CR line ends", [] { return wideTable(50'000).replace(u'\n', u'\r'); }},
        {"table 50000 columns in a block quote", [] { return quoted(wideTable(50'000)); }},
        {"table 64 columns over 28000 rows 56KB", [] { return tallTable(28'000); }},
        {"table 64 columns over 2.5M rows 5MB", [] { return tallTable(2'500'000); }},
        {"table body row of 2.5M cells 5MB", [] { return "| a | b |\n|---|---|\n|" + QStringLiteral("x|").repeated(2'500'000) + "\n"; }},
        {"delimiter rows of two widths 1MB", [] { return "a\n" + QStringLiteral("-|-\n-|-|-\n").repeated(100'000); }},
        {"delimiter rows of two widths 5MB", [] { return "a\n" + QStringLiteral("-|-\n-|-|-\n").repeated(500'000); }},
        {"wide paragraph line over a table 5MB", [] { return QStringLiteral("x|").repeated(2'500'000) + "\na|b\n-|-\nc|d\n"; }},
    };
    return all;
}
