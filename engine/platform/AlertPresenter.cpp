/*
 * Keeps the process-wide presenter pointer, which starts null and is not deleted here.
 */
#include "AlertPresenter.h"

namespace {
AlertPresenter *sharedPresenter = nullptr;
}

AlertPresenter *AlertPresenter::shared()
{
    return sharedPresenter;
}

void AlertPresenter::setShared(AlertPresenter *presenter)
{
    sharedPresenter = presenter;
}
