/*
 * Registers a counter with AppExit and clears it on destruction, since the lambda captures this.
 */
#include "AppExitRecorder.h"

#include "AppExit.h"

AppExitRecorder::AppExitRecorder()
{
    AppExit::setObserver([this] { ++m_calls; });
}

AppExitRecorder::~AppExitRecorder()
{
    AppExit::setObserver({});
}
