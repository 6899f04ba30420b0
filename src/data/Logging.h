#pragma once

#include <QLoggingCategory>

// Where the program writes what it deliberately does not show: a failure the
// user is not told of (the window stays quiet there) still leaves a warning in
// these categories, e.g. QT_LOGGING_RULES="zhangbu.*=true".
Q_DECLARE_LOGGING_CATEGORY(zbData)
Q_DECLARE_LOGGING_CATEGORY(zbExport)
Q_DECLARE_LOGGING_CATEGORY(zbImport)
