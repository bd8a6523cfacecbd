#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// A checklist entry kept by the agent runner.
struct ChecklistItem {
    QUuid id = QUuid::createUuid();
    QString title;
    QString details;
    bool isCompleted = false;
    bool isExpanded = false;
    QDateTime timestamp = QDateTime::currentDateTime();
    std::optional<QString> category;

    // All seven keys; "category" only when present.
    QJsonObject toJson() const;
    // Needs "title", "details", "isCompleted" and "isExpanded" of the right types; takes
    // "category" when it is a string. The input's "id" and "timestamp" are ignored: the item
    // gets a fresh id and the current time.
    static std::optional<ChecklistItem> fromJson(const QJsonObject &object);

    friend bool operator==(const ChecklistItem &, const ChecklistItem &) = default;
};

Q_DECLARE_METATYPE(ChecklistItem)
