/*
 * Turns a role into a row kind and a row's width into item widths, without state; the room left
 * for content is floored at 0, so a narrow row never yields a negative width.
 */
#include "MessageRowRules.h"

#include <QtMath>

MessageRowRules::RowKind MessageRowRules::rowKind(const QString &role)
{
    if (role == QLatin1String("new_session"))
        return NewSession;
    if (role == QLatin1String("user"))
        return User;
    return Assistant;
}

namespace {
constexpr double rowPadding = 24;
constexpr double farSideGap = 80;
} // namespace

double MessageRowRules::bubbleWidth(double rowWidth, double textWidth)
{
    const double widest = qMax(0.0, qMin(480.0, rowWidth - 2 * rowPadding - farSideGap));
    // Text 100.2 wide in a row of 800 gives 101 + 32 + 1 = 134, under the limit of 480.
    return qMin(widest, std::ceil(textWidth) + 2 * 16 + 1);
}

double MessageRowRules::answerWidth(double rowWidth)
{
    return qMax(0.0, qMin(600.0, rowWidth - 2 * rowPadding - farSideGap));
}

double MessageRowRules::errorPillWidth(double rowWidth, double textWidth)
{
    // In a row of 400 the text gets at most 400 - 32 - 72 = 296, so the pill is at most 328.
    return qMax(0.0, qMin(textWidth, rowWidth - 2 * 16 - 2 * (28 + 8))) + 2 * 16;
}
