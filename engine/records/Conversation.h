#pragma once

#include <QMetaType>
#include <QString>

// One chat's title, system prompt and model parameters. A plain value identified by `id`;
// equality compares every field (doubles by IEEE equality, so NaN is unequal even to itself).
struct Conversation {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString prompt MEMBER prompt)
    Q_PROPERTY(qint64 contextMessages MEMBER contextMessages)
    Q_PROPERTY(double temperature MEMBER temperature)
    Q_PROPERTY(QString model MEMBER model)
    Q_PROPERTY(qint64 maxTokens MEMBER maxTokens)
    Q_PROPERTY(double topP MEMBER topP)
    Q_PROPERTY(double presencePenalty MEMBER presencePenalty)
    Q_PROPERTY(double frequencyPenalty MEMBER frequencyPenalty)
    Q_PROPERTY(double cost MEMBER cost)
    Q_PROPERTY(qint64 timeCreated MEMBER timeCreated)
    Q_PROPERTY(qint64 timeRemoved MEMBER timeRemoved)

public:
    static constexpr const char *mainId = "Tovik.Conversation.Main";

    QString id;
    QString title;
    QString prompt;
    qint64 contextMessages = 5;
    double temperature = 0.7;
    QString model = QStringLiteral("gpt-4o-mini");
    qint64 maxTokens = 2048;
    double topP = 1.0;
    double presencePenalty = 0;
    double frequencyPenalty = 0;
    double cost = 0;
    qint64 timeCreated = 0;
    qint64 timeRemoved = 0;

    // A conversation with the default parameters, created now.
    static Conversation withDefaults(const QString &id, const QString &title, const QString &prompt);

    bool isMain() const { return id == QLatin1String(mainId); }

    friend bool operator==(const Conversation &, const Conversation &) = default;
};

Q_DECLARE_METATYPE(Conversation)

// The built-in main conversation, built on first use and then the same for the whole process.
const Conversation &defaultMainConversation();
