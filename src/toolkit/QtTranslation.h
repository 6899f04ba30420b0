#pragma once

class QCoreApplication;

// Qt's own texts (context menus of text fields, the calendar pop-up, file and
// progress dialogs) in Chinese, like every text of the program.
namespace QtTranslation {

// Loads qtbase_zh_CN from Qt's translations folder and installs it on the
// application; false when the file is missing (Qt's texts stay English then).
bool install(QCoreApplication& application);

} // namespace QtTranslation
