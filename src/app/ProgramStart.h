#pragma once

#include "OneInstance.h"
#include "ProgramPlace.h"

#include <functional>
#include <memory>
#include <QString>

class QThread;
class TDataModule2;
class TForm1;

// The start-up order, the same for the program, its tests and the benchmark:
// the single-instance lock, the settings, the modal login, the data module, then
// the main window built on it and shown. The lock is held while the object lives.
class ProgramStart final
{
public:
    enum class Outcome { Running, SecondCopy, LoggedOut, Failed };

    // Optional calls between the steps, for the benchmark's clocks and the tests.
    struct Hooks
    {
        std::function<void()> loggedIn;                // login window closed, data module not yet open
        std::function<void(TDataModule2&)> dataOpened; // data module open, main window not yet built
        std::function<void(TForm1&)> beforeShow;       // main window built, still hidden
        // Shows an older folder's new recovery code after its first login, in
        // place of the window "恢复码"; true when it was confirmed.
        std::function<bool(const QString& groupedCode)> showRecoveryCode;
    };

    // A program folder: the settings in programDir, the ledger in the working
    // folder of the moment run() is called.
    explicit ProgramStart(const QString& programDir);
    explicit ProgramStart(const ProgramPlace& place);
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    // Runs the order once. A second copy ends silently; a failure to read the
    // settings, to open the data module or to build a window shows the error box
    // and gives Failed. An installed program without a ledger first shows
    // "新建账簿"; cancelled, it gives LoggedOut with nothing made.
    Outcome run(const Hooks& hooks = {});

    // Both exist only after run() gave Running.
    TForm1* form() const { return m_form.get(); }
    TDataModule2* data() const { return m_data.get(); }

private:
    // A copy of the ledger before the data module brings it to a newer schema;
    // its path, or empty when none was needed or it failed (said in a note).
    QString backUpBeforeMigration(const QString& ledgerPath, const QByteArray& key);
    // The day's first copy on a thread of its own; a failure is said once, in a note.
    void startDailyBackup(const QString& ledgerPath, const QByteArray& key);

    // "新建账簿" for an installed program's first start; false when cancelled or
    // when the folder picked is open in another copy (said in a note).
    bool firstStart(const Hooks& hooks);

    ProgramPlace m_place;
    OneInstance m_instance;
    std::unique_ptr<QThread> m_backup;
    std::unique_ptr<TDataModule2> m_data;
    // Declared last so it goes first: its pages work on the data module.
    std::unique_ptr<TForm1> m_form;
};
