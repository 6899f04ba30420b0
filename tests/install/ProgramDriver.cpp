// Loaded into an installed program with LD_PRELOAD, so a test can use the
// program as it was packaged, on the offscreen platform: it answers each window
// the way a user would and writes what it saw, one line each, to $ZB_DRIVE_LOG.
//   ZB_DRIVE_PASSWORD  typed twice into "新建账簿" and into the login window
//   ZB_DRIVE_FOLDER    when set, "新建账簿" is left through "使用已有的账簿文件夹..."
//                      and this folder picked in the file dialog
// The lines: "window NAME", "recovery-code CODE", "box TEXT", "main TITLE".
// Once the main window shows, the program is closed.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace {

void log(const QString& line)
{
    QFile file(qEnvironmentVariable("ZB_DRIVE_LOG"));
    if (file.open(QIODevice::Append)) {
        QString flat = line;
        flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        file.write(flat.toUtf8() + '\n');
    }
}

template <class T> T* child(QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

void click(QWidget* window, const char* name)
{
    if (auto* button = child<QPushButton>(window, name))
        button->click();
    else
        log(QStringLiteral("missing %1 in %2").arg(QLatin1String(name), window->objectName()));
}

// Each window is answered once, from the event loop, after it is shown.
class Driver final : public QObject
{
public:
    Driver()
    {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &Driver::look);
        m_poll.start();
    }

private:
    void look()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || m_answered.contains(window))
                continue;
            m_answered.insert(window);
            QPointer<QWidget> later(window);
            // Answered after this round, so a nested modal loop never runs inside the poll.
            QTimer::singleShot(100, this, [this, later] {
                if (later && later->isVisible())
                    answer(later);
                else if (later)
                    m_answered.remove(later);
            });
        }
    }

    void answer(QWidget* window)
    {
        const QString password = qEnvironmentVariable("ZB_DRIVE_PASSWORD");
        const QString folder = qEnvironmentVariable("ZB_DRIVE_FOLDER");
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            log(QStringLiteral("box ") + box->text());
            if (QAbstractButton* button =
                    box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
                button->click();
            return;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
            log(QStringLiteral("window QFileDialog"));
            // In folder mode the dialog gives the folder it shows when nothing in it is selected.
            dialog->setDirectory(folder);
            QMetaObject::invokeMethod(dialog, "accept");
            return;
        }
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            log(QStringLiteral("main ") + main->windowTitle());
            closeWhenIdle(main);
            return;
        }
        const QString name = window->objectName();
        log(QStringLiteral("window ") + name);
        if (name == QLatin1String("FormNewLedger")) {
            if (!folder.isEmpty()) {
                click(window, "buttonExistingFolder");
                return;
            }
            child<QLineEdit>(window, "editNewPassword")->setText(password);
            child<QLineEdit>(window, "editNewPasswordAgain")->setText(password);
            click(window, "buttonCreateLedger");
        } else if (name == QLatin1String("FormRecoveryCode")) {
            log(QStringLiteral("recovery-code ") + child<QLabel>(window, "labelRecoveryCode")->text());
            child<QCheckBox>(window, "checkRecoveryWritten")->setChecked(true);
            click(window, "buttonRecoveryOk");
        } else if (name == QLatin1String("Form3")) {
            child<QLineEdit>(window, "Edit1")->setText(password);
            click(window, "RzButton1");
        }
    }

    // The boxes the main window shows as it opens are answered first.
    void closeWhenIdle(QWidget* main)
    {
        QPointer<QWidget> later(main);
        QTimer::singleShot(300, this, [this, later] {
            if (QApplication::activeModalWidget()) {
                closeWhenIdle(later);
                return;
            }
            if (later)
                later->close();
            QCoreApplication::quit();
        });
    }

    QTimer m_poll;
    QSet<QWidget*> m_answered;
};

// Runs while the application object is still being made: the driver starts
// from its first event loop, the login's or the first start's.
void startDriver()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                new Driver(); // lives as long as the program
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
