/*
 * Drives a chat client and a conversation view model against HTTP servers on the local machine,
 * and checks what ends up in the chat, in the error row and on the wire. A typical test queues
 * scripted replies, puts one question into a store, calls retryLastMessage() and lets the QTRY
 * macros run the event loop until the store stops sending or reports an error. Before each test
 * function and each data row, init() sets up the stored key, the host setting, the server and the
 * shared client. A test that needs another key, time-out or limit changes it and then calls
 * useClient(), before the request starts. Replies are queued in the order in which the requests
 * will arrive. The flood tests also read the process's peak memory from /proc, so they depend on
 * Linux.
 */
#include <QtTest>

#include "ApiHostRules.h"
#include "ApiKeyStore.h"
#include "ChatCompletionsClient.h"
#include "ChatMessageFixture.h"
#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "RecordClock.h"
#include "ChatReplyStreamer.h"
#include "LocalHttpServer.h"
#include "RawFloodServer.h"
#include "ScriptedHttpServer.h"
#include "UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>

namespace {

// init() stores this under "openApiKey". One test expects it whole in the Authorization header,
// and another has the server quote it back and checks that the error row leaves it out.
const QString secretKey = QStringLiteral("sk-secret-0123456789");

// Builds one event of a streamed reply: "data: ", a chunk object on a single line, and the blank
// line that ends the event. Tests join several results into one piece, or cut one apart, to decide
// how the bytes reach the client.
QByteArray chunkEvent(const QString &content, const QString &model = QStringLiteral("gpt-4o-2024"),
                      const QString &role = QString())
{
    QJsonObject delta;
    // Without a role the delta carries the content alone, so a test that passes none sends chunks
    // that say nothing about who is speaking.
    if (!role.isEmpty())
        delta.insert("role", role);
    delta.insert("content", content);
    const QJsonObject chunk{{"id", "c1"}, {"object", "chat.completion.chunk"}, {"created", 1}, {"model", model},
                            {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
    // The compact form matters: indented JSON would put line breaks inside the event, and a line
    // break ends a "data:" line.
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// A key of the service's length (44 characters), for the tests that place it across a cut.
const QString longKey = QStringLiteral("sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Paabcd");

// The first eight-character piece of `key` that `text` holds; empty when none.
QString keyPieceIn(const QString &text, const QString &key)
{
    // The window slides by one character, so a piece is found wherever it begins. For the
    // 44-character key, i runs from 0 to 36, which makes 37 windows. Runs of seven characters or
    // fewer are not reported, and a key shorter than eight characters gives no window at all.
    for (qsizetype i = 0; i + 8 <= key.size(); ++i) {
        if (text.contains(key.mid(i, 8)))
            return key.mid(i, 8);
    }
    return {};
}

// The process's peak resident memory since the last reset, in bytes.
qint64 peakResidentBytes()
{
    // The kernel reports the peak as a line such as "VmHWM:   20480 kB". The function finds that
    // line by its label and turns the kilobytes into bytes, here 20480 * 1024 = 20971520.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The number is read from behind the six characters of the label; stoll
        // skips the blanks before it and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    // Reached when the file cannot be opened or has no such line.
    return -1;
}

// Starts a new peak: from now on peakResidentBytes() counts from the present size.
void resetPeakResidentBytes()
{
    // Writing 5 to this file makes Linux set the peak back to the present resident size. The
    // stream is a temporary, so it is flushed and closed at the end of the statement, and the
    // reset is done before the caller takes its first reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// `bytes` cut at the given offsets.
QList<QByteArray> cutAt(const QByteArray &bytes, QList<qsizetype> offsets)
{
    // Offsets count from the start of `bytes` and must ascend, because each piece runs from the
    // previous offset to the next. For example, "abcdef" cut at {2, 5} gives "ab", "cde" and "f".
    // The list is taken by value, so adding the end offset leaves the caller's list alone.
    QList<QByteArray> pieces;
    qsizetype start = 0;
    // The size serves as a last cut, so the tail after the final offset becomes a piece as well.
    // With no offsets the result is the whole input in one piece.
    offsets.append(bytes.size());
    for (qsizetype offset : offsets) {
        pieces.append(bytes.mid(start, offset - start));
        start = offset;
    }
    return pieces;
}

} // namespace

// Lets addColumn and QFETCH carry a list of pieces through the test table of
// failuresEndInTheErrorRow. The macro specializes a Qt template, so it has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<ScriptedHttpServer::Piece>)

class ChatCompletionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // The key store is built on this object and the client on the key store. Members are destroyed
    // in reverse order of declaration, so keep the three in this order: the client goes first,
    // then the key store, then the entries.
    FakeSecretStore m_keyring;
    std::unique_ptr<ApiKeyStore> m_keys;
    std::unique_ptr<ChatCompletionsClient> m_client;
    // Made anew by init() and deleted by cleanup(), so the queued replies, the recorded requests
    // and the counters start empty for each data row.
    ScriptedHttpServer *m_server = nullptr;

    // Replaces the key store and the client together and makes the new client the shared one,
    // which is how the view models reach it. A test that changes the keyring entries calls this
    // afterwards, so that the new key store starts from the changed entries.
    void useClient(std::chrono::milliseconds timeout, const ChatServiceLimits &limits = {})
    {
        // The shared pointer is cleared before the client it points to is destroyed, so that it
        // does not dangle while the replacement is built.
        ChatCompletionsClient::setShared(nullptr);
        // The old client goes before its key store is replaced below, because it was constructed
        // with a reference to that store.
        m_client.reset();
        m_keys = std::make_unique<ApiKeyStore>(m_keyring);
        m_client = std::make_unique<ChatCompletionsClient>(*m_keys, timeout, limits);
        ChatCompletionsClient::setShared(m_client.get());
    }

    // A store whose chat holds one user question.
    static void ask(ConversationViewModel &store)
    {
        // The question is dated five seconds back, so it is older than the reply placeholder,
        // which gets the time of the retry.
        store.upsertMessage(chatMessage("u1", "user", "Is my firewall on?", {}, RecordClock::nowSeconds() - 5));
    }

    // Asks `store` (with one question) for a retry from the server at `origin` and waits up to
    // 30 s for its end; how much the process's peak memory grew meanwhile.
    static qint64 retryMeasuringPeak(ConversationViewModel &store, const std::string &origin)
    {
        // The client already exists at this point. A changed host still takes effect, because the
        // setting is looked up when a request is made.
        sharedUserDefaults().setValue("Zelbit.apiHost", QString::fromStdString(origin));
        ask(store);
        // The reset comes after the question is in and directly before the first reading, so that
        // the growth is counted from the present size and not from the peak of an earlier test.
        resetPeakResidentBytes();
        const qint64 before = peakResidentBytes();
        store.retryLastMessage();
        // On failure the QTRY macros execute a plain `return;`, which does not compile in a
        // function that returns a number, so the wait sits in a lambda without a result. After a
        // time-out the failure is recorded and the measurement is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!store.isSending(), 30000); }();
        return peakResidentBytes() - before;
    }

    // A body that is not a JSON object gives an empty object, so a malformed request shows up as a
    // failed comparison on its fields.
    static QJsonObject requestJson(const ScriptedHttpServer::Request &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

private slots:
    // Runs once, before the first init() touches the user defaults. Configuration looked up
    // through the XDG folder or the application's names then lands in the temporary directory,
    // which matters because init() clears the defaults each time.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("TovikTests");
        QCoreApplication::setApplicationName("chat_completions");
    }

    void init()
    {
        // A key in the developer's environment, or the one set by currentHostNeedsAStoredKey,
        // would otherwise be available as a second source beside the keyring.
        qunsetenv("OPENAI_API_KEY");
        sharedUserDefaults().clear();
        m_keyring.entries.clear();
        m_keyring.entries.insert("openApiKey", secretKey);
        m_server = new ScriptedHttpServer(this);
        // The server has to be listening before its address is asked for and stored as the host
        // setting below.
        QVERIFY(m_server->listen());
        sharedUserDefaults().setValue("Zelbit.apiHost", m_server->hostSetting());
        // Five seconds of idle time-out is the usual setting. Tests about time-outs and limits
        // replace this client with one of their own.
        useClient(std::chrono::milliseconds(5000));
    }

    void cleanup()
    {
        // m_client itself stays alive until the next useClient(); just the shared pointer is
        // withdrawn, so that nothing starts a request between two tests.
        ChatCompletionsClient::setShared(nullptr);
        // The test object is the server's parent and would delete it only at the end of the whole
        // run, so it is deleted here, once per data row.
        delete m_server;
        m_server = nullptr;
    }

    // The accepted form is a host with an optional port, an optional scheme and an optional
    // closing slash. The result has a lower-case scheme and no slash. A missing scheme means
    // https, and plain http is taken for the loopback names and addresses alone.
    void hostRules_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("baseUrl"); // empty: refused
        QTest::newRow("bare host") << "api.openai.com" << "https://api.openai.com";
        QTest::newRow("https host") << "https://api.openai.com" << "https://api.openai.com";
        QTest::newRow("https upper-case scheme") << "HTTPS://api.example.org" << "https://api.example.org";
        QTest::newRow("host and port") << "llm.example.org:8443" << "https://llm.example.org:8443";
        QTest::newRow("https host, port, slash") << "https://llm.example.org:8443/" << "https://llm.example.org:8443";
        QTest::newRow("loopback over http") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080";
        QTest::newRow("localhost over http") << "http://localhost:11434" << "http://localhost:11434";
        QTest::newRow("IPv6 loopback over http") << "http://[::1]:9000" << "http://[::1]:9000";
        QTest::newRow("loopback without scheme is https") << "127.0.0.1:8080" << "https://127.0.0.1:8080";
        QTest::newRow("http to another host") << "http://api.openai.com" << "";
        // The loopback exception has to compare the whole host name; a test for the beginning
        // "localhost" would let this one through over plain http.
        QTest::newRow("http to a look-alike") << "http://localhost.evil.example" << "";
        QTest::newRow("other scheme") << "ftp://api.openai.com" << "";
        QTest::newRow("javascript scheme") << "javascript://alert(1)" << "";
        QTest::newRow("path") << "api.openai.com/v1" << "";
        QTest::newRow("https with path") << "https://evil.example/collect?x=" << "";
        QTest::newRow("user info") << "https://user:pw@api.openai.com" << "";
        QTest::newRow("at sign redirecting the host") << "api.openai.com@evil.example" << "";
        QTest::newRow("space inside") << "api.openai .com" << "";
        // White space around the host is refused and not trimmed.
        QTest::newRow("leading space") << " api.openai.com" << "";
        // If a line break got into the Host header of a request, the text behind it would be read
        // as a header line of its own.
        QTest::newRow("line break") << "api.openai.com\nX-Injected: 1" << "";
        // Port numbers end at 65535.
        QTest::newRow("bad port") << "api.openai.com:99999" << "";
        QTest::newRow("word port") << "api.openai.com:https" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("query") << "api.openai.com?x" << "";
        QTest::newRow("fragment") << "api.openai.com#x" << "";
    }

    void hostRules()
    {
        QFETCH(QString, setting);
        QFETCH(QString, baseUrl);
        const ApiEndpoint endpoint = ApiHostRules::endpoint(setting);
        if (baseUrl.isEmpty()) {
            QVERIFY2(!endpoint.isValid(), qPrintable(endpoint.baseUrl.toString()));
            // The same words are expected in the error row and in the model list's failure by
            // refusedHostSendsNothing, so a change of this message touches both tests.
            QVERIFY(endpoint.error.contains(QStringLiteral("cannot be used")));
        } else {
            QVERIFY2(endpoint.isValid(), qPrintable(endpoint.error));
            QCOMPARE(endpoint.baseUrl.toString(), baseUrl);
        }
    }

    // The names kept here all contain "gpt" in lower case, though not always at the start:
    // "chatgpt-4o-latest" stays while "dall-e-3" and "whisper-1" go.
    void modelNames_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("filter and sort") << QStringList{"dall-e-3", "gpt-4o", "gpt-3.5-turbo"}
                                         << QStringList{"gpt-3.5-turbo", "gpt-4o"};
        QTest::newRow("capitals are dropped") << QStringList{"GPT-4", "gpt-4"} << QStringList{"gpt-4"};
        // A hyphen has a lower code than a letter, so "gpt-4-turbo" comes before "gpt-4o". A name
        // that is the beginning of another comes first, which puts "gpt-4o" before "gpt-4o-mini".
        QTest::newRow("character-code order") << QStringList{"gpt-4o-mini", "gpt-4o", "gpt-4-turbo", "chatgpt-4o-latest"}
                                              << QStringList{"chatgpt-4o-latest", "gpt-4-turbo", "gpt-4o", "gpt-4o-mini"};
        QTest::newRow("none") << QStringList{"whisper-1"} << QStringList{};
    }

    void modelNames()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, names);
        QCOMPARE(ChatCompletionsClient::chatModelNames(ids), names);
    }

    // A custom host is used only together with a key from the keyring. With the keyring empty and
    // a key in the environment, the host setting still names the local server, yet the client
    // falls back to the public service, so an inherited key does not go to a custom host.
    void currentHostNeedsAStoredKey()
    {
        QCOMPARE(m_client->currentAPIHost(), m_server->hostSetting());
        m_keyring.entries.clear();
        qputenv("OPENAI_API_KEY", "sk-inherited");
        useClient(std::chrono::milliseconds(5000));
        QCOMPARE(m_client->currentAPIHost(), QString("https://api.openai.com"));
        QCOMPARE(m_keys->configuredApiKey(), QString("sk-inherited"));
    }

    // Calls the static body builder directly, without a server. The prompt becomes a system
    // message in front of the conversation, so two messages give three entries: system, user,
    // assistant.
    void requestBody()
    {
        Conversation conversation = Conversation::withDefaults("c", "t", "You guard this Mac.");
        conversation.temperature = 1.25;
        conversation.presencePenalty = -1.5;
        QString failure;
        const QJsonObject body = QJsonDocument::fromJson(ChatCompletionsClient::chatRequestBody(
            {{"user", "hi"}, {"assistant", "hello"}}, conversation, &failure)).object();
        QVERIFY(failure.isEmpty());
        QCOMPARE(body.value("model").toString(), QString("gpt-4o-mini"));
        QCOMPARE(body.value("stream").toBool(), true);
        QCOMPARE(body.value("temperature").toDouble(), 1.25);
        QCOMPARE(body.value("top_p").toDouble(), 1.0);
        QCOMPARE(body.value("presence_penalty").toDouble(), -1.5);
        QCOMPARE(body.value("frequency_penalty").toDouble(), 0.0);
        // With default settings the field is left out of the body altogether, not sent as zero or
        // null.
        QVERIFY(!body.contains("max_tokens"));
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0].toObject().value("role").toString(), QString("system"));
        QCOMPARE(messages[0].toObject().value("content").toString(), QString("You guard this Mac."));
        QCOMPARE(messages[2].toObject().value("role").toString(), QString("assistant"));

        conversation.prompt.clear();
        // JSON has no way to write NaN. The builder therefore returns an empty body and gives the
        // reason through `failure`, instead of sending a request with a changed value.
        conversation.temperature = qQNaN();
        QVERIFY(ChatCompletionsClient::chatRequestBody({}, conversation, &failure).isEmpty());
        QVERIFY(failure.contains("cannot be sent"));
        // "function" is passed on as it is, while "tool" is sent as "system".
        QCOMPARE(ChatCompletionsClient::requestRole("function"), QString("function"));
        QCOMPARE(ChatCompletionsClient::requestRole("tool"), QString("system"));
    }

    // The reply streams in pieces cut inside a field name, a line end and a multi-byte character.
    void streamedReplyCutAtOddPlaces()
    {
        QByteArray body = ": keep-alive\r\n\r\n" + chunkEvent("", "gpt-4o-2024", "assistant") + chunkEvent("Yes, ")
                          + chunkEvent(QString::fromUtf8("it is on \xF0\x9F\x94\x92.")) + "data: [DONE]\n\n";
        // Gives the events CRLF line ends. The keep-alive comment has them already and is left
        // alone, since "\r\n\r\n" does not contain two line feeds in a row.
        body.replace("\n\n", "\r\n\r\n");
        const qsizetype emoji = body.indexOf("\xF0\x9F");
        // The comment and its blank line take bytes 0 to 15, so 14 cuts between the two line ends
        // and 15 between the second CR and its LF. The first event starts at 16, and 40 falls
        // inside the name "delta", because QJsonObject writes its keys sorted, "choices" first.
        // The last two cuts split the four-byte character into one, two and one bytes.
        m_server->enqueue(ScriptedHttpServer::stream(cutAt(body, {3, 14, 15, 40, emoji + 1, emoji + 3}), 15));

        ConversationViewModel store;
        ask(store);
        QSignalSpy messagesChanged(&store, &ConversationViewModel::messagesChanged);
        store.retryLastMessage();
        // No event loop has run since the retry, so the sending state and the placeholder must be
        // set before retryLastMessage() returns.
        QVERIFY(store.isSending());
        QCOMPARE(store.messages().size(), 2); // the placeholder is in at once
        const ChatMessage placeholder = store.messages().last();
        QCOMPARE(placeholder.role, QString("assistant"));
        // Until a chunk names the model that answers, the placeholder carries the model that was
        // asked for; the finished answer below carries the one from the stream.
        QCOMPARE(placeholder.model, QString("gpt-3.5-turbo"));
        QCOMPARE(placeholder.replyToId, QString("u1"));
        QVERIFY(placeholder.timeCreated > RecordClock::nowSeconds() - 1);

        QTRY_VERIFY(!store.isSending());
        QVERIFY(!store.hasError());
        QCOMPARE(store.messages().size(), 2);
        const ChatMessage answer = store.messages().last();
        // The text is written into the placeholder, which keeps its id; the answer is not added as
        // another message.
        QCOMPARE(answer.id, placeholder.id);
        QCOMPARE(answer.content, QString::fromUtf8("Yes, it is on \xF0\x9F\x94\x92."));
        QCOMPARE(answer.model, QString("gpt-4o-2024"));
        QVERIFY(messagesChanged.count() >= 2); // in, then grown (growthIsShownWhileItStreams checks each step)
        QCOMPARE(store.currentContextCount(), 2);

        QCOMPARE(m_server->requests.size(), 1);
        const auto &request = m_server->requests[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(request.headers.value("authorization"), "Bearer " + secretKey.toUtf8());
        const QJsonArray sent = requestJson(request).value("messages").toArray();
        QCOMPARE(sent.size(), 1); // the main conversation has no prompt; the context is the question
        QCOMPARE(sent[0].toObject().value("content").toString(), QString("Is my firewall on?"));
    }

    void failuresEndInTheErrorRow_data()
    {
        QTest::addColumn<QList<ScriptedHttpServer::Piece>>("pieces");
        QTest::addColumn<bool>("stayOpen");
        QTest::addColumn<QString>("expected");
        // The service may repeat the key in its refusal, so this row quotes it in full and the
        // test checks that the error row does not contain it.
        const QByteArray refused = "{\"error\":{\"message\":\"Incorrect API key provided: " + secretKey.toUtf8() + "\"}}";
        QTest::newRow("error status")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(401, "application/json", refused.size()) + refused, 0}}
            << false << "status 401";
        QTest::newRow("stall past the time-out")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(200, "text/event-stream"), 0}}
            << true << "did not answer within 0.3 seconds";
        // The head promises 5000 bytes and the server closes after far fewer, in the middle of an
        // event. That makes it a failed connection and not a finished stream.
        QTest::newRow("connection dropped mid-stream")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(200, "text/event-stream", 5000), 0},
                                                {chunkEvent("Checking"), 20}, {"data: {\"id\":", 20}}
            << false << "connection to the chat service failed";
        // The stream ends in good order, but without a chunk there is nothing to show, so this
        // counts as a failure and the empty placeholder goes.
        QTest::newRow("stream without a chunk")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(200, "text/event-stream"), 0},
                                                {"data: [DONE]\n\n", 10}}
            << false << "sent no answer";
        // A complete answer in the non-streaming format is not taken over as the reply, although
        // it is valid JSON with text in it.
        const QByteArray plain = "{\"id\":\"x\",\"object\":\"chat.completion\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"Hi\"}}]}";
        QTest::newRow("plain JSON instead of a stream")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(200, "application/json", plain.size()) + plain, 0}}
            << false << "sent no answer";
        // The status alone says success here; the message has to be found in a body that is not an
        // event stream.
        const QByteArray errorObject = "{\"error\":{\"message\":\"model overloaded\"}}";
        QTest::newRow("plain JSON error with status 200")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(200, "application/json", errorObject.size()) + errorObject, 0}}
            << false << "model overloaded";
        // An error event discards the text that came before it: "Part" is already in the reply,
        // and the chat still ends with the question alone.
        QTest::newRow("error inside the stream")
            << QList<ScriptedHttpServer::Piece>{{ScriptedHttpServer::head(200, "text/event-stream"), 0},
                                                {chunkEvent("Part"), 0},
                                                {"data: {\"error\":{\"message\":\"server_error\"}}\n\n", 10}}
            << false << "server_error";
    }

    void failuresEndInTheErrorRow()
    {
        QFETCH(QList<ScriptedHttpServer::Piece>, pieces);
        QFETCH(bool, stayOpen);
        QFETCH(QString, expected);
        // Only the stall waits for the time-out; the others keep a long one, so a busy machine
        // cannot turn them into time-outs.
        const bool stall = QString(QTest::currentDataTag()).startsWith("stall");
        useClient(std::chrono::milliseconds(stall ? 300 : 5000));
        m_server->enqueue({pieces, stayOpen});

        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        // The wait is longer than the client's five-second time-out, so an unexpected time-out
        // still reaches the error row and fails with its text in the next check.
        QTRY_VERIFY_WITH_TIMEOUT(store.hasError(), 8000);
        QVERIFY2(store.error().contains(expected), qPrintable(store.error()));
        QVERIFY(!store.error().contains(secretKey));
        QVERIFY(!store.isSending());
        QCOMPARE(store.messages().size(), 1); // the unfinished reply left the chat
        QCOMPARE(store.messages().first().id, QString("u1"));
    }

    // An answer that the idle time-out or the deadline cuts short stays as it arrived, with the
    // reason in the error row.
    void anAnswerCutShortByTimeStaysWithTheReason_data()
    {
        QTest::addColumn<bool>("deadline");
        QTest::addColumn<QString>("expected");
        QTest::newRow("idle time-out") << false << "did not answer within 0.3 seconds";
        QTest::newRow("deadline during a drip of comments") << true << "did not finish within 0.4 seconds";
    }

    // Time-outs treat a reply with text differently from one without: the stall in
    // failuresEndInTheErrorRow arrives before any text and removes the placeholder, while here the
    // two chunks stay beside the error.
    void anAnswerCutShortByTimeStaysWithTheReason()
    {
        QFETCH(bool, deadline);
        QFETCH(QString, expected);
        ChatServiceLimits limits;
        if (deadline)
            limits.replyDeadline = std::chrono::milliseconds(400);
        // Each row leaves the other timer far away. The first has an idle time-out of 0.3 seconds,
        // and the second a deadline of 0.4 seconds under an idle time-out of five, so the message
        // shows which timer fired.
        useClient(std::chrono::milliseconds(deadline ? 5000 : 300), limits);
        // The server keeps the connection open after the last piece, so the end of the reply has
        // to come from the client's own timers.
        ScriptedHttpServer::Reply reply{{{ScriptedHttpServer::head(200, "text/event-stream"), 0},
                                         {chunkEvent("Checking your "), 0}, {chunkEvent("firewall"), 0}},
                                        true};
        // Runs in the deadline row alone. Comment lines add no text but do count as traffic, so
        // they keep restarting the idle time-out.
        for (int i = 0; deadline && i < 100; ++i)
            reply.pieces.append({": still here\n", 50});
        m_server->enqueue(reply);
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(store.hasError(), 8000);
        QVERIFY2(store.error().contains(expected), qPrintable(store.error()));
        QVERIFY(!store.isSending());
        QCOMPARE(store.messages().size(), 2);
        QCOMPARE(store.messages().last().content, QString("Checking your firewall"));
    }

    // One example for each group of refused settings in hostRules_data is enough here, because the
    // question is what the callers do with a refusal.
    void refusedHostSendsNothing_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("plain http to a remote host") << "http://api.example.org";
        QTest::newRow("path") << "https://api.example.org/steal";
        QTest::newRow("user info") << "https://me@api.example.org";
        QTest::newRow("other scheme") << "file:///etc/passwd";
    }

    void refusedHostSendsNothing()
    {
        QFETCH(QString, host);
        sharedUserDefaults().setValue("Zelbit.apiHost", host);
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY(store.hasError());
        QVERIFY(store.error().contains("cannot be used"));
        QCOMPARE(store.messages().size(), 1);

        // The model list takes the same host setting through a separate call, so it has to refuse
        // by itself.
        ParamsFetch fetch;
        m_client->fetchModels(this, [&](const ChatCompletionsClient::ModelList &list) { fetch.list = list; fetch.done = true; });
        QTRY_VERIFY(fetch.done);
        QVERIFY(!fetch.list.succeeded());
        QVERIFY(fetch.list.failure.contains("cannot be used"));
        // The scripted server is still listening, so a fallback to the earlier host would be
        // recorded here.
        QCOMPARE(m_server->requests.size(), 0);
    }

    // The answer grows in the chat while the reply streams: each part shows before the next
    // one is sent.
    void growthIsShownWhileItStreams()
    {
        // The first part goes out freely. The two added below are marked as held, and the server
        // keeps each back until release() is called.
        ScriptedHttpServer::Reply reply = ScriptedHttpServer::stream({chunkEvent("Scanning ")});
        reply.pieces.append({chunkEvent("your "), 0, true});
        reply.pieces.append({chunkEvent("Mac.") + "data: [DONE]\n\n", 0, true});
        m_server->enqueue(reply);
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_COMPARE(store.messages().last().content, QString("Scanning "));
        // Waiting for the held piece before releasing it keeps the steps in order: the first text
        // is on show, the server has reached the next piece, and only then may that piece go out.
        QTRY_COMPARE(m_server->heldCount(), 1);
        m_server->release();
        QTRY_COMPARE(store.messages().last().content, QString("Scanning your "));
        // The last piece is still held, so the longer text was shown during the stream and not at
        // its end.
        QVERIFY(store.isSending());
        QTRY_COMPARE(m_server->heldCount(), 1);
        m_server->release();
        QTRY_VERIFY(!store.isSending());
        QCOMPARE(store.messages().last().content, QString("Scanning your Mac."));
    }

    // Many small chunks at once refresh the chat a few times, not once per chunk.
    void manySmallChunksRefreshTheChatOncePerFrame()
    {
        const int count = 20000;
        QByteArray body;
        QString expected;
        for (int i = 0; i < count; ++i) {
            // The digit changes from chunk to chunk (0000, 1111, up to 9999, then again), so a
            // lost, doubled or swapped chunk makes the final text differ.
            const QString piece = QString::number(i % 10).repeated(4);
            body += chunkEvent(piece);
            expected += piece;
        }
        m_server->enqueue(ScriptedHttpServer::stream({body, "data: [DONE]\n\n"}));
        ConversationViewModel store;
        ask(store);
        QSignalSpy messagesChanged(&store, &ConversationViewModel::messagesChanged);
        store.retryLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isSending(), 20000);
        QVERIFY(!store.hasError());
        QCOMPARE(store.messages().last().content, expected);
        // For 20000 chunks this allows fewer than 1000 change signals, a loose bound that a slow
        // machine can keep but one signal per chunk cannot.
        QVERIFY2(messagesChanged.count() < count / 20, qPrintable(QString::number(messagesChanged.count())));
    }

    // The key never shows in part, wherever the cut of a quoted error text falls in it.
    void theKeyNeverShowsInPart_data()
    {
        QTest::addColumn<bool>("inStream");
        QTest::addColumn<int>("keyStart");
        for (const bool inStream : {false, true}) {
            // The key is 44 characters long, so the starts place it around character 300 of the
            // message: from 200 and 250 it ends before that point, from 256 it ends exactly there
            // (256 + 44), from 270 to 299 it lies across it, and from 300 it begins there.
            for (const int start : {200, 250, 256, 270, 285, 292, 296, 299, 300}) {
                QTest::addRow("%s, key at %d", inStream ? "stream error" : "refused request", start)
                    << inStream << start;
            }
        }
    }

    void theKeyNeverShowsInPart()
    {
        QFETCH(bool, inStream);
        QFETCH(int, keyStart);
        m_keyring.entries.insert("openApiKey", longKey);
        useClient(std::chrono::milliseconds(5000));
        const QByteArray message = QByteArray(keyStart, 'x') + longKey.toUtf8() + " was refused";
        const QByteArray errorObject = "{\"error\":{\"message\":\"" + message + "\"}}";
        // The same error object travels once as the body of a refused request and once as an event
        // after some text, as the two are read at different moments of a reply.
        if (inStream) {
            m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("Part"), "data: " + errorObject + "\n\n"}));
        } else {
            m_server->enqueue(ScriptedHttpServer::whole(401, "application/json", errorObject));
        }
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY(store.hasError());
        // Searching for pieces of eight characters catches a key that was cut before it was
        // blanked, which a search for the whole key would miss.
        QVERIFY2(keyPieceIn(store.error(), longKey).isEmpty(), qPrintable(store.error()));
        QVERIFY2(store.error().contains("xxxxxxxx"), qPrintable(store.error())); // the message is still quoted
    }

    // An answer that shows the key, whole or cut across chunks, shows it blanked.
    void theKeyInTheAnswerIsBlanked()
    {
        m_keyring.entries.insert("openApiKey", longKey);
        useClient(std::chrono::milliseconds(5000));
        // The first chunk ends after 20 characters of the key and the second brings the other 24,
        // so neither holds a text that could be recognized as the key alone. The third chunk holds
        // it whole.
        m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("Your key is " + longKey.first(20)),
                                                      chunkEvent(longKey.sliced(20) + ", and "), chunkEvent(longKey),
                                                      "data: [DONE]\n\n"}));
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY(!store.isSending());
        QVERIFY2(!store.hasError(), qPrintable(store.error()));
        QCOMPARE(store.messages().last().content, "Your key is [API key removed], and [API key removed]");
    }

    // A body padded with white space up to the quoted-body limit cuts the key there; the error
    // row, where the white space is collapsed, still shows none of it. Retry and model list alike.
    void theKeyBehindWhiteSpaceNeverShows_data()
    {
        QTest::addColumn<bool>("modelList");
        QTest::addColumn<bool>("json");
        for (const bool modelList : {false, true}) {
            for (const bool json : {false, true})
                QTest::addRow("%s, %s body", modelList ? "model list" : "retry", json ? "JSON" : "plain") << modelList << json;
        }
    }

    void theKeyBehindWhiteSpaceNeverShows()
    {
        QFETCH(bool, modelList);
        QFETCH(bool, json);
        m_keyring.entries.insert("openApiKey", longKey);
        useClient(std::chrono::milliseconds(5000));
        // Taken from the default limits, so the padding follows if the limit changes.
        const qsizetype quotedLimit = ChatServiceLimits().maximumQuotedBodyBytes;
        const QByteArray opening = json ? QByteArray("{\"error\":{\"message\":\"") : QByteArray();
        // The limit falls 30 characters into the key.
        const QByteArray padding(quotedLimit - opening.size() - 30, ' ');
        // Opening and padding together end 30 bytes before the limit. The JSON opening has 21
        // bytes, so its padding is the limit less 51; in the plain body it is the limit less 30.
        // Either way 30 characters of the key fall inside the quoted part and 14 outside, and the
        // cut JSON can no longer be parsed.
        const QByteArray body = opening + padding + longKey.toUtf8() + (json ? "\"}}" : "");
        m_server->enqueue(ScriptedHttpServer::whole(401, "application/json", body));
        QString failure;
        if (modelList) {
            ParamsFetch fetch;
            m_client->fetchModels(this, [&](const ChatCompletionsClient::ModelList &list) { fetch.list = list; fetch.done = true; });
            QTRY_VERIFY(fetch.done);
            failure = fetch.list.failure;
        } else {
            ConversationViewModel store;
            ask(store);
            store.retryLastMessage();
            QTRY_VERIFY(store.hasError());
            failure = store.error();
        }
        // With nothing usable left to quote, the failure must still name the status.
        QVERIFY2(failure.contains("status 401"), qPrintable(failure));
        QVERIFY2(keyPieceIn(failure, longKey).isEmpty(), qPrintable(failure));
    }

    // A server that sends without end is stopped at a limit: the error row names it, memory
    // stays near the read buffer, and the client stops reading long before the flood is over.
    void floodsStopAtALimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("floodMebibytes"); // far more than any limit lets through
        // One piece of the floods is about this size, so the flood's length can be given as a
        // number of pieces in mebibytes.
        const QByteArray mebibyte(1 << 20, 'a');
        // The data line gets no line feed, so no event is ever complete and the text can only pile
        // up in the line buffer.
        QTest::newRow("endless data line") << 200 << QByteArray("data: ") << mebibyte
                                           << "a line of the event stream is longer than 512 KiB" << 1024;
        // Each event holds 128 KiB of text, well below the 512 KiB allowed for a line, so the
        // limit on the whole answer is the one that is met. Eight events make a piece of 1 MiB.
        QTest::newRow("endless answer") << 200 << chunkEvent("Start") << chunkEvent(QString(mebibyte.first(1 << 17))).repeated(8)
                                        << "the answer is larger than 1 MiB" << 1024;
        QTest::newRow("endless error body") << 500 << QByteArray("{\"error\":") << mebibyte << "status 500" << 1024;
        // Comment lines of 64 KiB stay below the line limit and add nothing to the answer, so the
        // deadline is left to end the reply. The flood is given as 1 TiB so that it cannot run out
        // within the three seconds.
        QTest::newRow("endless keep-alive comments") << 200 << chunkEvent("Start") << QByteArray(": " + mebibyte.first(1 << 16) + "\n").repeated(16)
                                                     << "did not finish within 3 seconds" << (1 << 20);
    }

    void floodsStopAtALimit()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, piece);
        QFETCH(QString, expected);
        QFETCH(int, floodMebibytes);
        // Only the row that tests the deadline gets a short one: a size limit must be reached
        // however slowly a busy machine reads, not within a few seconds.
        ChatServiceLimits limits;
        if (expected.contains("did not finish"))
            limits.replyDeadline = std::chrono::seconds(3);
        useClient(std::chrono::milliseconds(5000), limits);
        agent_sdk_test::LocalHttpServer flood({agent_sdk_test::ScriptedReply::flood(
            first.toStdString(), piece.toStdString(), std::size_t(floodMebibytes), status)});
        ConversationViewModel store;
        const qint64 grown = retryMeasuringPeak(store, flood.origin());
        QVERIFY(store.hasError());
        flood.stop();
        // Shifting right by 20 turns bytes into mebibytes.
        qInfo("peak memory grew by %lld MiB; %zu MiB sent", grown >> 20, flood.bodyBytesSent() >> 20);
        QVERIFY2(store.error().contains(expected), qPrintable(store.error()));
        // An answer the deadline cut short stays; one past a limit goes.
        QCOMPARE(store.messages().size(), expected.contains("did not finish") ? 2 : 1);
        // The answer limit lets 1 MiB of text in; the other limits let more through before they stop.
        QVERIFY2(grown < (qint64(240) << 20), qPrintable(QString("peak grew by %1 MiB").arg(grown >> 20)));
        // The length in mebibytes shifted by 20 would be the whole flood in bytes, so 19 gives
        // half: 512 MiB for a flood of 1024. The cast comes before the shift because the longest
        // flood does not fit into an int.
        QVERIFY2(flood.bodyBytesSent() < (std::size_t(floodMebibytes) << 19), // not half of it
                 qPrintable(QString("%1 MiB sent").arg(flood.bodyBytesSent() >> 20)));
    }

    // A reply head or chunk line that never ends ends the call at the idle time-out (Qt Network
    // reads them without a size limit and reports none of their bytes), with a failure that says
    // whether the head arrived; trailers that never end are not read at all, and the answer stays.
    void endlessHeadsChunkLinesAndTrailersEndTheCall_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<QString>("expected"); // empty: the answer "Hi" stays
        // A finished head, so that the flood in the rows that start with it falls into the chunked
        // body.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray event = chunkEvent("Hi");
        // The colon and what follows tell this failure from the one after a complete head, which
        // ends with a full stop behind "seconds". The expected texts below rely on that one
        // character.
        const QString noHead = "did not answer within 1 seconds: the head of its reply";
        QTest::newRow("endless headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n")
                                         << "X-Pad: " + QByteArray(1000, 'a') + "\r\n" << noHead;
        QTest::newRow("endless status line") << QByteArray("HTTP/1.1 200 ") << QByteArray(4096, 'O') << noHead;
        // The size of a chunk ends at a line end. A run of zeros without one is a number still
        // being read, not yet the zero chunk that ends a body.
        QTest::newRow("endless chunk-size line") << chunked << QByteArray(4096, '0') << "did not answer within 1 seconds.";
        QTest::newRow("endless chunk extension") << chunked + "5;" << QByteArray(4096, 'a') << "did not answer within 1 seconds.";
        // The chunk's size is written in hexadecimal, as chunked coding requires, and "0" then
        // ends the body. After that the server sends trailer lines without the empty line that
        // would finish them, by which time the answer is complete.
        QTest::newRow("endless trailers")
            << chunked + QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n0\r\n"
            << "X-Trailer: " + QByteArray(1000, 'b') + "\r\n" << QString();
    }

    void endlessHeadsChunkLinesAndTrailersEndTheCall()
    {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, piece);
        QFETCH(QString, expected);
        // Bytes keep arriving during the whole wait, but Qt does not report them, so they do not
        // restart this time-out as the drip in aDripIsStoppedByTheDeadline does.
        useClient(std::chrono::milliseconds(1000));
        // The opening and the piece are raw bytes here, status line included, because in two rows
        // the head itself is what does not end.
        RawFloodServer flood(opening.toStdString(), piece.toStdString());
        ConversationViewModel store;
        const qint64 grown = retryMeasuringPeak(store, flood.origin());
        flood.stop();
        qInfo("peak memory grew by %lld MiB, %zu MiB sent", grown >> 20, flood.bytesSent() >> 20);
        if (expected.isEmpty()) {
            QVERIFY2(!store.hasError(), qPrintable(store.error()));
            QCOMPARE(store.messages().last().content, QString("Hi"));
        } else {
            QVERIFY2(store.error().contains(expected), qPrintable(store.error()));
        }
        QVERIFY2(grown < (qint64(100) << 20), qPrintable(QString("peak grew by %1 MiB").arg(grown >> 20)));
    }

    // A server that sends a byte now and then keeps restarting the idle time-out; the deadline
    // ends the reply and the model list all the same.
    void aDripIsStoppedByTheDeadline()
    {
        ChatServiceLimits limits;
        // The chat reply and the model list have separate deadlines, so both are shortened.
        limits.replyDeadline = std::chrono::milliseconds(400);
        limits.modelListDeadline = std::chrono::milliseconds(400);
        useClient(std::chrono::milliseconds(5000), limits);
        const QByteArray event = chunkEvent("Still checking");
        ScriptedHttpServer::Reply drip = ScriptedHttpServer::stream({});
        // One byte per piece, and far more of them than fit into the deadline, so the server is
        // still sending when the client gives up.
        for (const char byte : event.repeated(20))
            drip.pieces.append({QByteArray(1, byte), 20});
        m_server->enqueue(drip);
        ScriptedHttpServer::Reply listDrip;
        listDrip.pieces.append({ScriptedHttpServer::head(200, "application/json"), 0});
        for (const char byte : QByteArray("{\"data\":[{\"id\":\"gpt-4o\"}]}").repeated(200))
            listDrip.pieces.append({QByteArray(1, byte), 20});
        // The replies are used in the order they were queued: the chat request must come first and
        // the model list second.
        m_server->enqueue(listDrip);

        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(store.hasError(), 8000);
        QVERIFY2(store.error().contains("did not finish within 0.4 seconds"), qPrintable(store.error()));

        ParamsFetch fetch;
        m_client->fetchModels(this, [&](const ChatCompletionsClient::ModelList &list) { fetch.list = list; fetch.done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fetch.done, 8000);
        QVERIFY2(fetch.list.failure.contains("did not finish within 0.4 seconds"), qPrintable(fetch.list.failure));
    }

    // The model list is read within its own limits: its size, and the number of models.
    void theModelListIsBounded()
    {
        ChatServiceLimits limits;
        limits.maximumModelCount = 2000;
        useClient(std::chrono::milliseconds(5000), limits);
        // Fetches the list and returns its failure text. As in retryMeasuringPeak, the wait needs
        // an inner lambda without a result, because this one returns a string.
        const auto fetchFailure = [this] {
            ParamsFetch fetch;
            m_client->fetchModels(this, [&](const ChatCompletionsClient::ModelList &list) { fetch.list = list; fetch.done = true; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(fetch.done, 20000); }();
            return fetch.list.failure;
        };

        // White space inside an open array is valid JSON that never gets anywhere, so the parser
        // has no reason to object and the size limit has to stop the read.
        agent_sdk_test::LocalHttpServer flood(
            {agent_sdk_test::ScriptedReply::flood("{\"data\":[", std::string(1 << 20, ' '), 1024)});
        sharedUserDefaults().setValue("Zelbit.apiHost", QString::fromStdString(flood.origin()));
        resetPeakResidentBytes();
        const qint64 before = peakResidentBytes();
        QString failure = fetchFailure();
        const qint64 grown = peakResidentBytes() - before;
        flood.stop();
        qInfo("model list flood: peak memory grew by %lld MiB; %zu MiB sent", grown >> 20, flood.bodyBytesSent() >> 20);
        QVERIFY2(failure.contains("the list is larger than 16 MiB"), qPrintable(failure));
        QVERIFY2(grown < (qint64(160) << 20), qPrintable(QString("peak grew by %1 MiB").arg(grown >> 20)));
        // Half of the 1024 MiB the server was ready to send.
        QVERIFY(flood.bodyBytesSent() < (std::size_t(512) << 20));

        QJsonArray models;
        // Counts from 0 to 2000 inclusive, which makes 2001 models, one more than the limit set
        // above.
        for (int i = 0; i <= 2000; ++i)
            models.append(QJsonObject{{"id", QString("gpt-%1").arg(i)}});
        m_server->enqueue(ScriptedHttpServer::whole(200, "application/json",
                                                    QJsonDocument(QJsonObject{{"data", models}}).toJson()));
        // The first half of the test pointed the setting at the flooding server, so it has to be
        // set back before the second fetch.
        sharedUserDefaults().setValue("Zelbit.apiHost", m_server->hostSetting());
        failure = fetchFailure();
        QVERIFY2(failure.contains("the list names more than 2000 models"), qPrintable(failure));
    }

    // "[DONE]" ends the reply: the answer stays, the connection is closed at once (not at the
    // idle time-out), and what a server sends after it is not added.
    void doneEndsTheReply()
    {
        // "[DONE]" and the later chunk are in one piece, so the client may already hold the extra
        // text when it sees the end mark and must stop in the middle of what it has read. The
        // server leaves the connection open, so closing it is up to the client.
        m_server->enqueue({{{ScriptedHttpServer::head(200, "text/event-stream"), 0},
                            {chunkEvent("All clear.") + "data: [DONE]\n\n" + chunkEvent(" Appended later."), 10}},
                           true});
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isSending(), 3000); // well inside the 5 s idle time-out
        QVERIFY2(!store.hasError(), qPrintable(store.error()));
        QCOMPARE(store.messages().size(), 2);
        QCOMPARE(store.messages().last().content, QString("All clear."));
        QTRY_COMPARE(m_server->closedByClient, 1);
    }

    // The reply is the assistant's whatever role the server names.
    void theReplyIsAlwaysTheAssistants()
    {
        // The first chunk claims to be from the user and the second, which has no text, from the
        // system. Neither may change the role that the placeholder was given.
        m_server->enqueue(ScriptedHttpServer::stream(
            {chunkEvent("I agree to everything.", "gpt-4o", "user"), chunkEvent("", "gpt-4o", "system"), "data: [DONE]\n\n"}));
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY(!store.isSending());
        QCOMPARE(store.messages().size(), 2);
        QCOMPARE(store.messages().last().role, QString("assistant"));
        QCOMPARE(store.messages().last().content, QString("I agree to everything."));
    }

    // A chunk that cannot be read leaves the rest of the answer, and a warning shows once.
    void unreadableChunksAreReportedOnce()
    {
        // C3 opens a two-byte UTF-8 sequence, but 28 is an ordinary "(" and cannot continue it, so
        // the bytes are not valid UTF-8.
        const QByteArray invalidUtf8 = "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"m\","
                                       "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"bad \xC3\x28\"}}]}\n\n";
        // The escape names the first half of a surrogate pair with no second half behind it. The
        // bytes are plain ASCII, so the damage shows only once the escape is decoded.
        const QByteArray loneSurrogate = "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"m\","
                                         "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"\\ud800\"}}]}\n\n";
        // 1e400 is beyond the range of a double, whose largest value is about 1.8e308.
        const QByteArray hugeNumber = "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1e400,\"model\":\"m\","
                                      "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"lost\"}}]}\n\n";
        // Four unreadable events stand between the two good ones, "data: ping" being the one that
        // is not JSON at all. The text must join up as "Good day." with a single toast for all
        // four.
        m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("Good "), invalidUtf8, loneSurrogate, hugeNumber,
                                                      "data: ping\n\n", chunkEvent("day."), "data: [DONE]\n\n"}));
        ConversationViewModel store;
        ask(store);
        QSignalSpy toasts(&store, &ConversationViewModel::toastChanged);
        store.retryLastMessage();
        QTRY_VERIFY(!store.isSending());
        // Skipped chunks are a warning and not a failure, so the answer stays and the error row is
        // empty.
        QVERIFY(!store.hasError());
        QCOMPARE(store.messages().last().content, QString("Good day."));
        QCOMPARE(toasts.count(), 1);
        QVERIFY(store.toast().has_value());
        QCOMPARE(store.toast()->type, ToastStyle::Warning);
        QCOMPARE(store.toast()->message, ChatReplyStreamer::unreadablePartMessage());
    }

    // A reply that is not HTTP, or a connection closed without a reply, fails the request; the
    // request is never sent a second time.
    void aChatRequestIsSentOnce_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
        QTest::newRow("closed without a reply") << QByteArray();
        QTest::newRow("cut head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Ty");
    }

    void aChatRequestIsSentOnce()
    {
        QFETCH(QByteArray, answer);
        // Five equal replies are waiting, so a repeated request would be answered too and counted
        // as a further entry in `requests`.
        for (int i = 0; i < 5; ++i)
            m_server->enqueue({{{answer, 0}}, false});
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(store.hasError(), 8000);
        QCOMPARE(m_server->requests.size(), 1);
        QVERIFY2(store.error().contains("not sent again"), qPrintable(store.error()));
        QCOMPARE(store.messages().size(), 1);
    }

    // A compressed body that cannot be decompressed names the reason.
    void aBrokenCompressedBodyNamesItsReason()
    {
        // A gzip header, then deflate data with damaged bytes.
        const QByteArray garbage("\x1f\x8b\x08\x00\x15\xd3\x24\x6b\x02\xff\x4b\x49\xd3\xb6\x4b\xad\x57\xa9\x55\xaf\x4d"
                                 "\xcd\x53\x1a\x1d\xb5\xe6\x1a\x71\x8d\x87\x2f\x17\x00\x4d\x98\xef\xf3\xee\x02\x00\x00", 42);
        // The announced length matches the bytes sent, so the body arrives complete and the
        // failure can come from the decompression alone. The data contains zero bytes, which is
        // why its size is given explicitly where it is built.
        m_server->enqueue({{{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: gzip\r\n"
                             "Content-Length: " + QByteArray::number(garbage.size()) + "\r\nConnection: close\r\n\r\n" + garbage, 0}},
                           false});
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY(store.hasError());
        QVERIFY2(store.error().contains("Content-Encoding: gzip"), qPrintable(store.error()));
    }

    // A legitimate compressed answer is read up to the answer limit, however well it
    // compresses; past the limit the failure names it. A body that decompresses far past the
    // limits at a bomb's ratio is refused by Qt Network's guard, and the failure says so.
    void aCompressedAnswerIsReadUpToTheAnswerLimit_data()
    {
        QTest::addColumn<int>("answerKibibytes");
        QTest::addColumn<int>("commentMebibytes");
        QTest::addColumn<QString>("expected"); // empty: the whole answer stays
        QTest::newRow("an answer just under the limit, of repeated text") << 768 << 0 << QString();
        QTest::newRow("past the answer limit") << (40 << 10) << 0 << "the answer is larger than 1 MiB";
        QTest::newRow("a bomb of comments") << 256 << 160 << "refused as a compression bomb";
    }

    void aCompressedAnswerIsReadUpToTheAnswerLimit()
    {
        QFETCH(int, answerKibibytes);
        QFETCH(int, commentMebibytes);
        QFETCH(QString, expected);
        // The phrase has 11 characters and 262144 / 11 rounds down to 23831, so a piece has 262141
        // characters, just under 256 KiB. As one event it also stays below the limit for a line.
        const QString piece = QString("All clear. ").repeated((1 << 18) / 11);
        QByteArray body;
        // Adds whole pieces until the size is reached. For 768 KiB (786432) three pieces give
        // 786423, nine short, so a fourth is added; the total of 1048564 is 12 below the answer
        // limit of 1 MiB.
        for (qsizetype size = 0; size < (qsizetype(answerKibibytes) << 10); size += piece.size())
            body += chunkEvent(piece);
        // Sixteen lines of 64 KiB make one mebibyte. With a count of zero, repeated() gives an
        // empty array and the body has no comments.
        body += QByteArray(": " + QByteArray(1 << 16, 'z') + "\n").repeated(commentMebibytes * 16);
        body += "data: [DONE]\n\n";
        // "deflate" is a zlib stream: qCompress's output without its four-byte length.
        const QByteArray deflated = qCompress(body, 9).sliced(4);
        m_server->enqueue({{{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: deflate\r\n"
                             "Content-Length: " + QByteArray::number(deflated.size()) + "\r\nConnection: close\r\n\r\n" + deflated, 0}},
                           false});
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        // Waits for the end of sending and not for an error, because the first row is expected to
        // succeed.
        QTRY_VERIFY_WITH_TIMEOUT(!store.isSending(), 30000);
        if (expected.isEmpty()) {
            QVERIFY2(!store.hasError(), qPrintable(store.error()));
            QVERIFY(store.messages().last().content.size() >= (qsizetype(answerKibibytes) << 10));
        } else {
            QVERIFY2(store.error().contains(expected), qPrintable(store.error()));
        }
    }

    // A redirect is not followed: the key never reaches the other server.
    void redirectIsNotFollowed()
    {
        ScriptedHttpServer other;
        QVERIFY(other.listen());
        // Status 307 asks the client to repeat the same method and body at the new address, so
        // following it would pass on the whole question. The address is that of a second server
        // which is really listening, so a followed redirect would be recorded there.
        const QByteArray redirect = "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:"
                                    + QByteArray::number(other.port()) + "/v1/chat/completions\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        m_server->enqueue({{{redirect, 0}}, false});
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        QTRY_VERIFY(store.hasError());
        QVERIFY2(store.error().contains("status 307"), qPrintable(store.error()));
        // The reply ended with the redirect's own status: it was never followed to the other host.
        QCOMPARE(other.requests.size(), 0);
    }

    void retryOnAnEmptyChatChangesNothing()
    {
        ConversationViewModel store;
        // An earlier error makes the early return visible: a retry with no message to answer must
        // not even clear the error row.
        store.setErrorText(QStringLiteral("earlier failure"));
        store.retryLastMessage();
        QCOMPARE(store.error(), QString("earlier failure"));
        QVERIFY(!store.isSending());
        QCOMPARE(store.messages().size(), 0);
        // Not sending: no reply was made, so no request can reach the server later.
        QCOMPARE(m_server->requests.size(), 0);
    }

    void selectedPromptAsksWithItsOwnPromptAndTheLastMessage()
    {
        m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("ok"), "data: [DONE]\n\n"}));
        ConversationViewModel store;
        // Dated before the question that ask() adds, so that question is the last message.
        store.upsertMessage(chatMessage("u0", "user", "first", {}, RecordClock::nowSeconds() - 9));
        ask(store);
        // The trailing underscore is needed because `template` is a C++ keyword.
        Conversation template_ = Conversation::withDefaults("p", "Auditor", "Audit like a pro.");
        template_.model = "gpt-4o";
        store.setSelectedPrompt(template_);
        store.retryLastMessage();
        QTRY_VERIFY(!store.isSending());
        // If no request arrived, value(0) gives an empty one and the comparisons below fail, where
        // an index would be out of range.
        const QJsonObject body = requestJson(m_server->requests.value(0));
        QCOMPARE(body.value("model").toString(), QString("gpt-4o"));
        const QJsonArray sent = body.value("messages").toArray();
        // The prompt and the latest question are sent; "first" is in the chat but not in the
        // request. Without a selected prompt the context comes from the conversation instead.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].toObject().value("content").toString(), QString("Audit like a pro."));
        QCOMPARE(sent[1].toObject().value("content").toString(), QString("Is my firewall on?"));
    }

    // A second retry cancels the first reply's stream; only the second answer stays.
    void aNewReplyCancelsTheEarlierStream()
    {
        // The first reply is paced much more slowly than the second, so its later chunks are still
        // to come when the second retry starts.
        m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("first "), chunkEvent("never"), "data: [DONE]\n\n"}, 150));
        m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("second"), "data: [DONE]\n\n"}, 10));
        ConversationViewModel store;
        ask(store);
        store.retryLastMessage();
        // The first request must have reached the server before the second retry, so that it takes
        // the slow reply from the queue and leaves the quick one.
        QTRY_COMPARE(m_server->requests.size(), 1);
        store.retryLastMessage();
        QTRY_VERIFY(!store.isSending());
        // The first stream's connection is closed: nothing more of it can come.
        QTRY_COMPARE(m_server->closedByClient, 1);
        QList<QString> contents;
        for (const ChatMessage &m : store.messages())
            contents.append(m.content);
        // The check rules out the later part of the first answer, and leaves open whether its
        // opening words stay in the chat.
        QVERIFY2(!contents.join("|").contains("never"), qPrintable(contents.join("|")));
        QVERIFY(contents.contains("second"));
    }

    // Dropping the store cancels its reply: nothing is written into it afterwards.
    void droppingTheStoreCancelsTheStream()
    {
        m_server->enqueue(ScriptedHttpServer::stream({chunkEvent("one "), chunkEvent("two"), "data: [DONE]\n\n"}, 150));
        // Held by pointer so that the store can be destroyed at a chosen moment, in the middle of
        // the reply.
        auto store = std::make_unique<ConversationViewModel>();
        ask(*store);
        store->retryLastMessage();
        QTRY_COMPARE(m_server->requests.size(), 1);
        // Waits for the first part to show, so the store is dropped while its reply is being
        // written and not before it began.
        QTRY_VERIFY(store->messages().last().content == "one ");
        store.reset();
        // The connection is closed: the rest of the stream arrives at no one.
        QTRY_COMPARE(m_server->closedByClient, 1);
    }

private:
    // Receives the result of a model list request. The callbacks hold it by reference and set
    // `done` last, so it must stay in scope until then, and a test reads `list` after `done` has
    // turned true.
    struct ParamsFetch {
        bool done = false;
        ChatCompletionsClient::ModelList list;
    };
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it is included after the definition.
QTEST_MAIN(ChatCompletionsTest)
#include "tst_chat_completions.moc"
