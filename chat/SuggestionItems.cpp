/*
 * Holds the welcome view's fixed suggestions, hands them to QML as a list of maps and works out
 * the view's spacing. The padding rules take a share of the space up to a cap; welcomeGaps treats
 * the paddings it is given as wishes and fits them, with the outer gaps, to the room there is.
 */
#include "SuggestionItems.h"

#include <QVariantMap>

#include <algorithm>

const QList<SuggestionItem> &SuggestionItems::all()
{
    // Built on the first call and kept, so the random ids stay the same for the life of the
    // process; a list built on each call would give new ones.
    static const QList<SuggestionItem> items{
        {QUuid::createUuid(), QStringLiteral("Scan Malware"), QStringLiteral("shield.checkered"),
         QStringLiteral("Help me scan and analyze potential malware in"), QStringLiteral("security")},
        {QUuid::createUuid(), QStringLiteral("Network Analysis"), QStringLiteral("network"),
         QStringLiteral("Analyze network traffic and security for"), QStringLiteral("network")},
        {QUuid::createUuid(), QStringLiteral("Security Checks"), QStringLiteral("lock.shield"),
         QStringLiteral("Perform comprehensive security checks on"), QStringLiteral("security")},
        {QUuid::createUuid(), QStringLiteral("Clean Duplicate Files"), QStringLiteral("doc.on.doc"),
         QStringLiteral("Help me clean and organize duplicate files in"), QStringLiteral("organization")},
        {QUuid::createUuid(), QStringLiteral("Organize Files"), QStringLiteral("folder.badge.gear"),
         QStringLiteral("Help me organize and structure my files for"), QStringLiteral("organization")},
        {QUuid::createUuid(), QStringLiteral("List Desktop Files"), QStringLiteral("folder"),
         QStringLiteral("Show me what files are on my desktop"), QStringLiteral("files")},
    };
    return items;
}

QVariantList SuggestionItems::itemsVariant() const
{
    QVariantList list;
    for (const SuggestionItem &item : all()) {
        list.append(QVariantMap{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("icon"), item.icon},
                                {QStringLiteral("prompt"), item.prompt},
                                {QStringLiteral("category"), item.category}});
    }
    return list;
}

double SuggestionItems::sidePadding(double width)
{
    return std::min(width * 0.06, 24.0);
}

double SuggestionItems::headerBottomPadding(double height)
{
    // The cap is reached at a height of 600; a height of 500 gives 40.
    return std::min(height * 0.08, 48.0);
}

double SuggestionItems::suggestionsBottomPadding(double height)
{
    return std::min(height * 0.05, 32.0);
}

QVariantList SuggestionItems::welcomeGaps(double room, double headerPadding, double suggestionsPadding)
{
    const QList<double> wanted{40, headerPadding, suggestionsPadding, 20};
    // A floor is never above the wanted gap. With a headerPadding of 5 the floor is 5 too, so that
    // gap gives nothing; a fixed floor of 8 would make its share negative and widen it.
    const QList<double> floors{6, std::min(8.0, headerPadding), std::min(4.0, suggestionsPadding), 8};
    const double spare = room - (wanted[0] + wanted[1] + wanted[2] + wanted[3]);
    QList<double> gaps = wanted;
    if (spare >= 0) {
        // Both flexible gaps grow alike: the header and the suggestions sit between the top and
        // the input bar, not pressed against either.
        gaps[0] += spare / 2;
        gaps[3] += spare / 2;
    } else {
        double shortage = -spare;
        // Each gap gives down to its floor before the next is touched. With paddings 48 and 32 and
        // room 100 the shortage is 40: the first gap gives 34, the last gives 6, and the result is
        // 6, 48, 32, 14. Once all are at their floors, any shortage left is dropped and the gaps
        // take more than the room.
        for (int gap : {0, 3, 1, 2}) {
            const double give = std::min(shortage, wanted[gap] - floors[gap]);
            gaps[gap] -= give;
            shortage -= give;
        }
    }
    return {gaps.begin(), gaps.end()};
}
