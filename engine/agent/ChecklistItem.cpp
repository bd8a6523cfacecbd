#include "ChecklistItem.h"

QJsonObject ChecklistItem::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("title"), title},
        {QStringLiteral("details"), details},
        {QStringLiteral("isCompleted"), isCompleted},
        {QStringLiteral("isExpanded"), isExpanded},
        {QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODateWithMs)},
    };
    if (category)
        object.insert(QStringLiteral("category"), *category);
    return object;
}

std::optional<ChecklistItem> ChecklistItem::fromJson(const QJsonObject &object)
{
    const QJsonValue title = object.value(QLatin1StringView("title"));
    const QJsonValue details = object.value(QLatin1StringView("details"));
    const QJsonValue completed = object.value(QLatin1StringView("isCompleted"));
    const QJsonValue expanded = object.value(QLatin1StringView("isExpanded"));
    if (!title.isString() || !details.isString() || !completed.isBool() || !expanded.isBool())
        return std::nullopt;
    ChecklistItem item;
    item.title = title.toString();
    item.details = details.toString();
    item.isCompleted = completed.toBool();
    item.isExpanded = expanded.toBool();
    const QJsonValue category = object.value(QLatin1StringView("category"));
    if (category.isString())
        item.category = category.toString();
    return item;
}
