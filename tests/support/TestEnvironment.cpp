/*
 * Fills in QT_QPA_PLATFORM and XDG_RUNTIME_DIR where the environment leaves them empty or pointing
 * nowhere, so a test can run without a desktop session.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

void prepareTestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists()) {
        // Static, so the folder outlives this call and is removed at program exit.
        static QTemporaryDir privateRuntime;
        if (privateRuntime.isValid()) {
            QFile::setPermissions(privateRuntime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(privateRuntime.path()));
        }
    }
}
