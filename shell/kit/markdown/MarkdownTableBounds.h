#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Bounds what the Markdown library is given of tables before it sees them. Its table extension
// splits every row into cells at a cost that grows with the square of the cells in the row, makes
// a node for every cell (short rows are filled up with empty ones) and, on every line that looks
// like a delimiter row, splits the whole paragraph above it again in search of a header. An
// answer is outside input, so all of that is bounded here, whatever the line ends (LF, CRLF or a
// lone CR), the block quote or list around the table, the escaped bars or which row is wide:
// - a table keeps at most `columns` columns (a note under it says so); a body row loses only the
//   cells past its table's width, which the table would drop anyway;
// - a table keeps at most `tableCells` cells and an answer at most `answerCells`, of which at
//   most `emptyCells` fill up rows shorter than their table (they cost as much as any other);
//   the rows past a bound, up to the table's end, are not parsed but shown as plain text after a
//   note;
// - a line with more bars than a table row may have, that no table takes as a row, has the extra
//   bars escaped (they show the same);
// - the search for headers stops after `headerSearchWork`: later lines that look like delimiter
//   rows have their first dash escaped (it shows the same) and start no table.
// Blocks are told apart as the library tells them apart: it reads the text once without tables
// for that (runs of plain lines as one line, long texts in parts), and the rows of a table are
// read as it reads them inside one (a list item, indented code, an HTML block, a heading, a
// fence or another block quote ends it; a lazy or over-indented line opens none). Code blocks,
// HTML blocks and every other block that holds no table reach it as written, and so does every
// line that it makes no table row of, unless it is too wide for any row. Where a line may or may
// not be a row, or where a table's end makes the blocks after it differ from the reading
// without tables, tables are counted but left as they are written.
class MarkdownTableBounds {
public:
    struct Limits {
        int columns = 64;
        qint64 tableCells = 32'768;
        qint64 answerCells = 65'536;
        qint64 emptyCells = 1'024;
        qint64 headerSearchWork = 100'000;  // lines plus cells split in header searches (some milliseconds)
    };

    // Rows past a cells bound: shown as plain text, after the note (if any: the answer's bound
    // is noted once), where the paragraph of the marker text starts on `markerLine` of the
    // bounded text.
    struct Rest {
        int markerLine = 0;
        QString note;
        QString text;
    };

    struct Result {
        QByteArray text;          // what the Markdown library is given
        QList<int> cutTableLines;  // the delimiter row's line of each table cut to `columns`, in order
        QList<Rest> rests;         // in order
        qint64 cells = 0;          // table cells kept, as counted against the bounds
    };

    // Lines are counted from 1 as Markdown counts them (a lone carriage return ends one too).
    static Result apply(const QByteArray &utf8, const Limits &limits);
    static Result apply(const QByteArray &utf8);

    // The text of the paragraph that stands where a rest was taken out.
    static QString restMarker();

    // The cells the table extension would split the line into (after any block quote marks,
    // indentation and list item markers), counting bars as it does: a bar after a backslash
    // separates no cells.
    static int cellCount(const QByteArray &line);
};
