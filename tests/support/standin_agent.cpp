// A scripted stand-in for the command-line agent, for tests that must not need the network.
//
// It takes any arguments (the app passes the same 19 as to the real agent), reads JSON lines on
// standard input and answers each message from a scenario, writing event lines shaped like the
// real agent's: {"id":"<request id>","msg":{"type":...}}.
//
// Environment:
//   STANDIN_SCENARIO   path of the scenario file; without it the built-in scenario below runs
//   STANDIN_DUMP       path of a JSON file written at start: {"arguments":[...],
//                      "environment":{"NAME":"value",...},"cwd":"..."}
//   STANDIN_INPUT_LOG  path of a file that gets every input line as received, one per line
//
// Scenario file: sections, each a header line followed by directives, one per line. Blank lines
// and lines starting with "#" are ignored.
//   [start]                  runs at launch, before any input is read
//   [user_input]             answers one "user_input" message; several such sections answer the
//                            requests in order, and the last one answers all further requests
//   [override_turn_context]  answers an "override_turn_context" message (default: nothing)
//   [eof]                    runs when standard input closes (default: keep running until a
//                            signal ends it, as the real agent does)
//
// Directives. In every text, $ID becomes the id of the message being answered and $TEXT the
// request's text (escaped as the inside of a JSON string in `emit` and `exec`, as it is
// elsewhere); $KEY becomes the agent's OPENAI_API_KEY, $KEY_HEAD its first half and $KEY_TAIL
// the rest (to write the key split by other characters). Texts given as ESCAPED take \n, \r, \t, \\ and \xHH (one raw byte, so invalid
// UTF-8 can be written).
//   emit LINE                one line (LINE, then a line feed) on standard output, in one write
//   raw ESCAPED              the bytes on standard output in one write, no line feed added
//                            (to cut a line across writes, or write binary)
//   stderr ESCAPED           the bytes and a line feed on standard error
//   exec CALL_ID JSON_ARRAY  an exec_command_begin event for that call id and command words
//   output CALL_ID STREAM SIZE ESCAPED
//                            exec_command_output_delta events for the bytes of ESCAPED on STREAM
//                            ("stdout" or "stderr"), cut every SIZE bytes (anywhere: inside a
//                            line or a character), each chunk Base64 encoded; one write per event
//   end CALL_ID EXIT_CODE ESCAPED
//                            an exec_command_end event with that aggregated output
//   message ESCAPED          an agent_message event
//   task_started / task_complete
//                            those events
//   sleep MS                 pauses (slow output)
//   wait_file PATH           waits until a file exists at PATH (a test creates it once it has seen
//                            what came before, so the writes before and after surely arrive apart)
//   spawn SHELL_COMMAND      starts `/bin/sh -c SHELL_COMMAND` as a child and goes on without
//                            waiting for it, as the agent runs a command (e.g. sleep 30 | cat)
//   ignore_sigterm           from now on the terminate signal is ignored
//   close_stdin              closes standard input (later writes to it fail)
//   exit CODE                exits at once with that status
//
// Built-in scenario (no STANDIN_SCENARIO):
//   [start]       emit {"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}}
//   [user_input]  task_started; exec call_$ID ["bash","-lc","echo hi"]; output call_$ID stdout
//                 4 "hi\n"; end call_$ID 0 "hi\n"; message "Echo: $TEXT"; task_complete

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Section = QList<QString>;

struct Scenario {
    Section start;
    QList<Section> userInputs;
    Section override;
    Section endOfInput;
    bool hasEndOfInput = false;
};

const char *builtInScenario = R"([start]
emit {"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}}
[user_input]
task_started
exec call_$ID ["bash","-lc","echo hi"]
output call_$ID stdout 4 hi\n
end call_$ID 0 hi\n
message Echo: $TEXT
task_complete
)";

Scenario parseScenario(const QString &text)
{
    Scenario scenario;
    Section *current = nullptr;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line == QLatin1String("[start]")) {
            current = &scenario.start;
        } else if (line == QLatin1String("[user_input]")) {
            scenario.userInputs.append(Section());
            current = &scenario.userInputs.last();
        } else if (line == QLatin1String("[override_turn_context]")) {
            current = &scenario.override;
        } else if (line == QLatin1String("[eof]")) {
            scenario.hasEndOfInput = true;
            current = &scenario.endOfInput;
        } else if (current) {
            current->append(line);
        } else {
            std::fprintf(stderr, "standin: directive outside a section: %s\n", qPrintable(line));
        }
    }
    return scenario;
}

QByteArray unescape(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '\\' || i + 1 >= utf8.size()) {
            bytes.append(c);
            continue;
        }
        const char next = utf8[++i];
        switch (next) {
        case 'n': bytes.append('\n'); break;
        case 'r': bytes.append('\r'); break;
        case 't': bytes.append('\t'); break;
        case '\\': bytes.append('\\'); break;
        case 'x':
            if (i + 2 < utf8.size()) {
                bytes.append(char(utf8.mid(i + 1, 2).toInt(nullptr, 16)));
                i += 2;
            }
            break;
        default: bytes.append('\\').append(next); break;
        }
    }
    return bytes;
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}

QByteArray eventLine(const QString &id, const QJsonObject &msg)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("msg"), msg}}).toJson(QJsonDocument::Compact) + '\n';
}

QString jsonStringInside(const QString &text)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(quoted.mid(2, quoted.size() - 4));
}

struct Context {
    QString id;
    QString text;
};

// $KEY_HEAD, $KEY_TAIL and $KEY in `text`.
template <typename Text>
void substituteKey(Text &text)
{
    const QByteArray key = qgetenv("OPENAI_API_KEY");
    const qsizetype half = key.size() / 2;
    text.replace("$KEY_HEAD", Text(key.first(half)));
    text.replace("$KEY_TAIL", Text(key.sliced(half)));
    text.replace("$KEY", Text(key));
}

// $ID, $TEXT and the key in a plain word or line; $TEXT escaped for use inside a JSON string.
QString substituteForJson(QString text, const Context &context)
{
    text.replace(QStringLiteral("$ID"), context.id);
    text.replace(QStringLiteral("$TEXT"), jsonStringInside(context.text));
    substituteKey(text);
    return text;
}

// An ESCAPED text as bytes, with $ID, $TEXT and the key put in as they are.
QByteArray expandEscaped(const QString &text, const Context &context)
{
    QByteArray bytes = unescape(text);
    bytes.replace("$ID", context.id.toUtf8());
    bytes.replace("$TEXT", context.text.toUtf8());
    substituteKey(bytes);
    return bytes;
}

// Splits off the first `count` space-separated words; the rest is the last element.
QStringList splitWords(const QString &text, int count)
{
    QStringList parts;
    QString rest = text;
    for (int i = 0; i < count; ++i) {
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        if (space < 0) {
            parts.append(rest);
            rest.clear();
            continue;
        }
        parts.append(rest.left(space));
        rest = rest.mid(space + 1);
    }
    parts.append(rest);
    return parts;
}

void runDirective(const QString &directive, const Context &context)
{
    const QStringList head = splitWords(directive, 1);
    const QString &name = head[0];
    const QString &rest = head[1];
    const QString id = context.id;

    if (name == QLatin1String("emit")) {
        writeAll(1, substituteForJson(rest, context).toUtf8() + '\n');
    } else if (name == QLatin1String("raw")) {
        writeAll(1, expandEscaped(rest, context));
    } else if (name == QLatin1String("stderr")) {
        writeAll(2, expandEscaped(rest, context) + '\n');
    } else if (name == QLatin1String("exec")) {
        const QStringList parts = splitWords(substituteForJson(rest, context), 1);
        const QJsonArray command = QJsonDocument::fromJson(parts[1].toUtf8()).array();
        writeAll(1, eventLine(id, {{"type", "exec_command_begin"}, {"call_id", parts[0]}, {"command", command},
                                   {"cwd", QDir::currentPath()}}));
    } else if (name == QLatin1String("output")) {
        const QStringList parts = splitWords(rest, 3);
        const QString callId = substituteForJson(parts[0], context);
        const QByteArray bytes = expandEscaped(parts[3], context);
        const qsizetype size = qMax(1, parts[2].toInt());
        for (qsizetype at = 0; at < bytes.size(); at += size) {
            const QByteArray chunk = bytes.mid(at, size);
            writeAll(1, eventLine(id, {{"type", "exec_command_output_delta"}, {"call_id", callId},
                                       {"stream", parts[1]}, {"chunk", QString::fromLatin1(chunk.toBase64())}}));
        }
    } else if (name == QLatin1String("end")) {
        const QStringList parts = splitWords(rest, 2);
        const QString output = QString::fromUtf8(expandEscaped(parts[2], context));
        writeAll(1, eventLine(id, {{"type", "exec_command_end"}, {"call_id", substituteForJson(parts[0], context)}, {"stdout", output},
                                   {"stderr", ""}, {"aggregated_output", output}, {"exit_code", parts[1].toInt()},
                                   {"duration", QJsonObject{{"secs", 0}, {"nanos", 1000}}}}));
    } else if (name == QLatin1String("message")) {
        writeAll(1, eventLine(id, {{"type", "agent_message"}, {"message", QString::fromUtf8(expandEscaped(rest, context))}}));
    } else if (name == QLatin1String("task_started")) {
        writeAll(1, eventLine(id, {{"type", "task_started"}, {"model_context_window", 128000}}));
    } else if (name == QLatin1String("task_complete")) {
        writeAll(1, eventLine(id, {{"type", "task_complete"}, {"last_agent_message", QJsonValue::Null}}));
    } else if (name == QLatin1String("sleep")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(rest.toInt()));
    } else if (name == QLatin1String("wait_file")) {
        // The test's go-ahead: what was written before has surely been read on its own.
        while (!QFile::exists(rest))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (name == QLatin1String("spawn")) {
        const QByteArray command = expandEscaped(rest, context);
        if (::fork() == 0) {
            ::execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char *>(nullptr));
            std::_Exit(127);
        }
    } else if (name == QLatin1String("ignore_sigterm")) {
        std::signal(SIGTERM, SIG_IGN);
    } else if (name == QLatin1String("close_stdin")) {
        ::close(0);
    } else if (name == QLatin1String("exit")) {
        std::_Exit(rest.toInt());
    } else {
        std::fprintf(stderr, "standin: unknown directive: %s\n", qPrintable(name));
    }
}

void runSection(const Section &section, const Context &context)
{
    for (const QString &directive : section)
        runDirective(directive, context);
}

void writeDump(const QString &path, const QStringList &arguments)
{
    QJsonObject environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    const QJsonObject dump{{"arguments", QJsonArray::fromStringList(arguments)},
                           {"environment", environment},
                           {"cwd", QDir::currentPath()}};
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(dump).toJson());
}

void logInput(const QString &path, const std::string &line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray::fromStdString(line) + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    const QString dumpPath = qEnvironmentVariable("STANDIN_DUMP");
    if (!dumpPath.isEmpty())
        writeDump(dumpPath, arguments);

    QString scenarioText = QString::fromUtf8(builtInScenario);
    const QString scenarioPath = qEnvironmentVariable("STANDIN_SCENARIO");
    if (!scenarioPath.isEmpty()) {
        QFile file(scenarioPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "standin: cannot read scenario %s\n", qPrintable(scenarioPath));
            return 2;
        }
        scenarioText = QString::fromUtf8(file.readAll());
    }
    const Scenario scenario = parseScenario(scenarioText);
    const QString inputLogPath = qEnvironmentVariable("STANDIN_INPUT_LOG");

    runSection(scenario.start, Context{});

    qsizetype answered = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!inputLogPath.isEmpty())
            logInput(inputLogPath, line);
        QJsonParseError error;
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        if (error.error != QJsonParseError::NoError) {
            writeAll(2, "standin: bad input line\n");
            continue;
        }
        const QString id = message.value("id").toString();
        const QJsonObject op = message.value("op").toObject();
        const QString type = op.value("type").toString();
        if (type == QLatin1String("user_input")) {
            const QString text = op.value("items").toArray().at(0).toObject().value("text").toString();
            if (!scenario.userInputs.isEmpty())
                runSection(scenario.userInputs.at(qMin(answered, scenario.userInputs.size() - 1)), Context{id, text});
            ++answered;
        } else if (type == QLatin1String("override_turn_context")) {
            runSection(scenario.override, Context{id, QString()});
        } else {
            writeAll(2, "standin: unknown op " + type.toUtf8() + "\n");
        }
    }

    if (scenario.hasEndOfInput)
        runSection(scenario.endOfInput, Context{});
    // Like the real agent, a closed input does not end it: a signal does.
    for (;;)
        ::pause();
}
