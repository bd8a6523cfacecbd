/*
 * Holds the installed renderer as a bare pointer, so the renderer must outlive every use through
 * shared().
 */
#include "ShareSnapshotRenderer.h"

namespace {
ShareSnapshotRenderer *sharedRenderer = nullptr;
}

ShareSnapshotRenderer *ShareSnapshotRenderer::shared()
{
    return sharedRenderer;
}

void ShareSnapshotRenderer::setShared(ShareSnapshotRenderer *renderer)
{
    sharedRenderer = renderer;
}
