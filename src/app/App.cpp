#include "App.h"

#include "AppExit.h"
#include "BalloonHints.h"
#include "LedgerError.h"
#include "MessageBoxes.h"
#include "TDataModule2.h"
#include "TForm1.h"

#include <memory>
#include <QApplication>

namespace App {

void setUpLook(QApplication& application)
{
    BalloonHints::install(application);
    QFont font = application.font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(12);
    application.setFont(font);
}

int run(QApplication& application, const QString& programDir)
{
    setUpLook(application);
    TForm1 form(programDir);
    if (form.startResult() != TForm1::Start::Running)
        return 0;
    std::unique_ptr<TDataModule2> data;
    try {
        data = std::make_unique<TDataModule2>(form.ledgerPath(), form.databaseKey());
    } catch (const LedgerError& e) {
        MessageBoxes::error(e.text());
        return 1;
    }
    form.attachData(data.get());
    form.show();
    if (AppExit::requested())
        return 0;
    const int code = application.exec();
    return code;
}

} // namespace App
