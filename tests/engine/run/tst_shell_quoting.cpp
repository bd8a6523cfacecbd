// A command's words shown as one line: the line a shell reads back into the same words.
#include <QtTest>

#include "ShellQuoting.h"

#include <QProcess>

class ShellQuotingTest : public QObject {
    Q_OBJECT

private slots:
    void joined_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain words") << QStringList{"ls", "-la", "/tmp/a_b-c.txt"} << "ls -la /tmp/a_b-c.txt";
        QTest::newRow("a script with spaces") << QStringList{"bash", "-lc", "echo first command; pwd"}
                                              << "bash -lc 'echo first command; pwd'";
        // Nothing in this word is special inside double quotes, so they can enclose its single
        // quotes without any escaping.
        QTest::newRow("single quotes inside") << QStringList{"bash", "-lc", "printf 'h\u00e9llo w\u00f6rld'"}
                                              << "bash -lc \"printf 'h\u00e9llo w\u00f6rld'\"";
        // Double quotes would let the shell expand $HOME, so the word stays in single quotes. Each
        // inner quote is written as '\'': close, an escaped quote, open again.
        QTest::newRow("single quotes and a dollar") << QStringList{"bash", "-lc", "echo 'it''s' $HOME"}
                                                    << "bash -lc 'echo '\\''it'\\'''\\''s'\\'' $HOME'";
        // Without the quotes the empty word would vanish, and the shell would read two words
        // instead of three.
        QTest::newRow("empty word") << QStringList{"printf", "%s", ""} << "printf %s ''";
        QTest::newRow("glob and tilde") << QStringList{"ls", "*.md", "~"} << "ls '*.md' '~'";
        QTest::newRow("line break") << QStringList{"bash", "-c", "a\nb"} << "bash -c 'a\nb'";
    }

    // The expected line, and the words a real shell makes of it.
    void joined()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, line);
        QCOMPARE(ShellQuoting::joined(words), line);

        QProcess shell;
        // The line is pasted in unquoted, so the shell itself splits it. Each word is printed with
        // a zero byte after it; no argument can contain one, so a line break inside a word
        // survives.
        shell.start("/bin/sh", {"-c", "for w in " + line + "; do printf '%s\\0' \"$w\"; done"});
        QVERIFY(shell.waitForFinished(10000));
        QStringList readBack = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
        // The last zero byte leaves one empty piece behind it. For printf, %s and "" the split
        // gives four pieces, and removing one keeps the real empty word.
        readBack.removeLast();
        QCOMPARE(readBack, words);
    }
};

QTEST_GUILESS_MAIN(ShellQuotingTest)
#include "tst_shell_quoting.moc"
