/*
 * The prompt editor is sized first, with both gaps at their smallest, and the gaps then share what
 * remains. A height of 500 gives the prompt 500 - 283 - 32 = 185 and each gap 16.
 */
#include "EditorSheetLayout.h"

#include <QtGlobal>

double EditorSheetLayout::promptHeight(double availableHeight)
{
    const double room = availableHeight - fixedHeight - 2 * smallestGap;
    return qBound(smallestPrompt, room, fullPrompt);
}

double EditorSheetLayout::gapHeight(double availableHeight)
{
    const double room = availableHeight - fixedHeight - promptHeight(availableHeight);
    return qBound(smallestGap, room / 2, fullGap);
}
