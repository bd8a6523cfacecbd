#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>

// Reads one JSON line that arrives in pieces and copies it, except chosen string values, which
// are left empty in the copy. It follows the JSON structure only far enough to know which
// member's string value is being read; judging the line is left to a JSON decoder.
//
// A string value that is left out can still reach its reader: its decoded text is handed over
// in runs while it arrives, so a value of megabytes is never held whole. Its first raw control
// character or lone surrogate and its first escape that JSON does not allow are copied into the empty value, so
// that the decoder rejects the copy exactly when it would have rejected the whole line.
//
// Which values are left out is the caller's choice (`Rules`); the scanner knows nothing of what
// the line means.
class JsonLineScanner {
public:
    enum class Value {
        keep,    // copied into the line
        drop,    // left empty, its text forgotten
        pass,    // left empty, its decoded text handed to `passedText`
    };
    struct Rules {
        // Called as the string value of member `key` of an object begins, when that object is
        // member `parentKey` of the line's own object. A key written with an escape is given as
        // empty, one longer than 32 characters cut short. Without it every value is kept.
        std::function<Value(QStringView parentKey, QStringView key)> stringValue;
        // The decoded text of a passed value, in runs and in order; an empty run never comes.
        std::function<void(QStringView)> passedText;
    };

    explicit JsonLineScanner(Rules rules = {});

    // Reads the next piece of the line; it holds no line break.
    void feed(QStringView piece);
    // Inside a left-out value, its plain text from `from` on holds no line break, so it is read at
    // once, before anyone searches `text` for the line's end. Where the reading stopped.
    qsizetype readAheadInValue(QStringView text, qsizetype from);
    // Hands passed text still waiting in the scanner to `passedText`.
    void flush();

    // The line so far, with the left-out values empty.
    const QString &line() const { return m_line; }
    // Forgets the line and starts the next one; a huge line's buffer is released.
    void clear();
    // Forgets the line and releases its buffer.
    void reset();

private:
    enum class Divert { none, drop, pass };
    // Where the reading of the current line stands.
    struct State {
        QVarLengthArray<bool, 8> containerIsObject;
        bool expectsKey = false;
        bool isInString = false;
        bool isKey = false;
        bool isPlainKey = true;      // no escape in the key: it can be compared by its text
        bool afterBackslash = false;
        QString key;
        QString memberKeys[3];       // the key of the member being read at depth 1 and 2
        Divert divert = Divert::none;
        int unicodeDigits = -1;      // inside a \u escape of a left-out value
        char16_t unicodeValue = 0;
        QString unicodeRaw;
        char16_t openHighSurrogate = 0;  // ended the last piece inside a left-out value
        QString invalidCharacter;    // the first raw control character or lone surrogate of a left-out value
        QString badEscape;           // its first escape that JSON does not allow
    };

    void readStructure(char16_t c);
    void startString();
    qsizetype feedKeptString(QStringView piece, qsizetype at);
    qsizetype feedDivertedString(QStringView piece, qsizetype at);
    qsizetype readPlainRun(QStringView piece, qsizetype at);
    void invalidCharacter(char16_t c);
    void divertedEscape(char16_t c);
    void divertedText(QStringView run);

    Rules m_rules;
    State m_state;
    QString m_line;
    QString m_passedRun;             // decoded passed text not handed over yet
};
