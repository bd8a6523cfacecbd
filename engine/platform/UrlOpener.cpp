/*
 * Keeps the installed opener as an unowned pointer; replacing it leaves the previous object alive.
 */
#include "UrlOpener.h"

namespace {
UrlOpener *sharedOpener = nullptr;
}

UrlOpener *UrlOpener::shared()
{
    return sharedOpener;
}

void UrlOpener::setShared(UrlOpener *opener)
{
    sharedOpener = opener;
}
