/*
 * Each category lets warnings and worse through unless logging rules differ.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(zbData, "zhangbu.data", QtWarningMsg)
Q_LOGGING_CATEGORY(zbExport, "zhangbu.export", QtWarningMsg)
Q_LOGGING_CATEGORY(zbImport, "zhangbu.import", QtWarningMsg)
