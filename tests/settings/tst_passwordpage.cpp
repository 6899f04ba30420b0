/*
 * Exercises a change of the login password from the typed fields to what is stored on disk. Each
 * test gets a fresh program folder, a data module opened on its ledger and a page built on that
 * module's admin query, and these three are torn down in the opposite order. A test sets up the
 * recorders, presses the button through one helper, then checks the box shown, the number of exit
 * calls and which passwords a login takes. Both a folder with its key in the settings file and one
 * with a sealed key file are covered.
 */
#include "AppExitRecorder.h"
#include "Dataset.h"
#include "KeyFile.h"
#include "KeySlots.h"
#include "Ledger.h"
#include "LoginPassword.h"
#include "MessageBoxRecorder.h"
#include "PasswordPage.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Both texts are compared whole with the box the page shows, so a change of wording in the page
// has to be made here too. The success text says that the program exits, which the tests check
// through the exit count.
const QString kSuccess = QStringLiteral("你已成功更改系统登录密码!请牢记你的新密码。程序退出后请重新登录。");
const QString kFailure =
    QStringLiteral("你更改系统登录密码失败!请检查原密码是否正确、两次输入的新密码是否一致！");

} // namespace

// The password page on a program folder of its own, driven through its fields
// and its button; what the next login accepts is read through a new connection.
class TestPasswordPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after the folder and before the page: members are destroyed in reverse order, so
    // the page goes before the data module whose query it was given, and the module before the
    // folder that holds its ledger.
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<PasswordPage> m_page;

    // Finds a field by its object name, so the names in the page's form are part of what the tests
    // rely on. findChild gives null for an unknown name, and the callers use the result unchecked.
    QLineEdit* edit(const char* name) const { return m_page->findChild<QLineEdit*>(QLatin1String(name)); }

    // Types the three values and clicks. click() runs the connected slot before it returns, so the
    // callers check boxes and exits on the next line; their recorders must exist before this call.
    void fillAndPress(const QString& current, const QString& newPassword, const QString& again)
    {
        edit("Edit4")->setText(current);
        edit("Edit5")->setText(newPassword);
        edit("Edit6")->setText(again);
        m_page->findChild<QPushButton*>(QStringLiteral("RzButton4"))->click();
    }

    bool loginAccepts(const QString& typed) const
    {
        // A second connection sees only what the page has committed to the ledger file, not a
        // value still held in the page's own connection. The ledger is declared before the query
        // that refers to it, so it also outlives it.
        auto ledger = m_folder->openLedger();
        Dataset query(*ledger);
        return LoginPassword::checkLogin(query, typed);
    }

private slots:
    void init()
    {
        // The page's steps on an older folder, whose key lies in its settings file.
        m_folder = std::make_unique<TempProgramFolder>(QStringLiteral("abc123"),
                                                       TempProgramFolder::Layout::KeyInSettings);
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
        m_page = std::make_unique<PasswordPage>(m_data->ADOQuery_admin());
    }

    void cleanup()
    {
        // The page goes first, then the data module, then the folder; another order would leave
        // the page with a query that is gone, or the ledger open while its folder is taken away.
        m_page.reset();
        m_data.reset();
        m_folder.reset();
    }

    // In a folder whose key lies sealed, a change seals the password slot anew:
    // the key stays, the new password unseals it and the old one no longer
    // does, the recovery code still does, and userpwd holds the new slot's verifier.
    void changeReSealsTheKeyFile()
    {
        // Takes down what init() built, in the order cleanup() uses, before a folder with the
        // default layout replaces the one whose key lies in the settings.
        m_page.reset();
        m_data.reset();
        m_folder = std::make_unique<TempProgramFolder>(QStringLiteral("abc123"));
        const QString slotPath = m_folder->keySlotPath();
        KeySlots sealed = KeySlots::read(slotPath);
        // The slots are opened before they are moved into the KeyFile below, which takes over both
        // the slots and the unsealed key.
        std::optional<KeySlots::Opened> opened = sealed.openWithPassword(QStringLiteral("abc123"));
        QVERIFY(opened);
        m_data = std::make_unique<TDataModule2>(m_folder->ledgerPath(), m_folder->key());
        m_data->adoptKeyFile(std::make_unique<KeyFile>(slotPath, std::move(sealed), std::move(opened->key)));
        m_page = std::make_unique<PasswordPage>(m_data->ADOQuery_admin(), m_data->keyFile());
        MessageBoxRecorder boxes;
        AppExitRecorder exits;

        fillAndPress(QStringLiteral("wrong"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
        QCOMPARE(boxes.last().text, kFailure);
        // After a refused change the file is read from disk again: the old password must still
        // open it.
        QVERIFY(KeySlots::read(slotPath).openWithPassword(QStringLiteral("abc123")));

        // The blanks at both ends are dropped before sealing: " new-pass " is typed, "new-pass"
        // opens the slot afterwards, and the text with its blanks does not.
        fillAndPress(QStringLiteral("abc123"), QStringLiteral(" new-pass "), QStringLiteral(" new-pass "));
        QCOMPARE(boxes.last().text, kSuccess);
        // The count covers both presses, so it also shows that the refused one asked for no exit.
        QCOMPARE(exits.calls(), 1);
        const KeySlots after = KeySlots::read(slotPath);
        QVERIFY(!after.openWithPassword(QStringLiteral("abc123")));
        QVERIFY(!after.openWithPassword(QStringLiteral(" new-pass ")));
        const std::optional<KeySlots::Opened> now = after.openWithPassword(QStringLiteral("new-pass"));
        QVERIFY(now);
        // The unsealed key must be the folder's original one, byte for byte, as the ledger is
        // still encrypted with it.
        QCOMPARE(QByteArray(now->key.constChars(), now->key.size()), m_folder->key());
        const std::optional<SecretBytes> byCode = after.openWithRecoveryCode(m_folder->recoveryCode());
        QVERIFY(byCode);
        QCOMPARE(QByteArray(byCode->constChars(), byCode->size()), m_folder->key());
        auto ledger = m_folder->openLedger();
        Statement stored(*ledger, QStringLiteral("select pwd from userpwd"));
        QVERIFY(stored.step());
        // Slot and ledger change together: the verifier that comes from unsealing with the new
        // password equals the value stored in userpwd.
        QCOMPARE(stored.columnText(0), now->verifier);
    }

    void changeShowsOneBoxAndEmptiesTheFields_data()
    {
        QTest::addColumn<QString>("plainStored"); // null: the hash of "abc123" the folder holds
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QStringList>("refused");

        // A default-constructed QString is null, which the test tells apart from a stored password
        // that is merely empty.
        const QString none;
        QTest::newRow("right, equal") << none << "abc123"
                                      << "新密码1"
                                      << "新密码1" << true << "新密码1" << QStringList{"abc123"};
        // Only the ends are trimmed: "  new 1\t " becomes "new 1" with its inner blank kept. The
        // untrimmed text is then refused, so the login does not trim what is typed.
        QTest::newRow("blanks around the new one are not stored")
            << none << "abc123"
            << "  new 1\t "
            << "  new 1\t " << true << "new 1" << QStringList{"  new 1\t ", "abc123"};
        // An empty new password counts as a valid change, and the login then accepts an empty
        // field.
        QTest::newRow("empty new one") << none << "abc123"
                                       << ""
                                       << "" << true << "" << QStringList{"abc123"};
        // The two entries are compared as typed, before trimming; "new1" and "new1 " would be
        // equal after it.
        QTest::newRow("new ones differ by a trailing blank")
            << none << "abc123"
            << "new1"
            << "new1 " << false << "abc123" << QStringList{"new1", "new1 "};
        QTest::newRow("wrong current") << none << "abc124"
                                       << "new1"
                                       << "new1" << false << "abc123" << QStringList{"new1"};
        QTest::newRow("current in other case") << none << "ABC123"
                                               << "new1"
                                               << "new1" << false << "abc123" << QStringList{"new1"};
        QTest::newRow("current with a blank is not trimmed")
            << none << " abc123"
            << "new1"
            << "new1" << false << "abc123" << QStringList{"new1"};
        // A password stored as plain text is accepted as the current one, and after the change it
        // no longer logs in.
        QTest::newRow("plain password of an older ledger")
            << "旧密码"
            << "旧密码"
            << "new1"
            << "new1" << true << "new1" << QStringList{"旧密码"};
    }

    void changeShowsOneBoxAndEmptiesTheFields()
    {
        QFETCH(QString, plainStored);
        QFETCH(QString, current);
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(bool, changed);
        QFETCH(QString, accepted);
        QFETCH(QStringList, refused);
        if (!plainStored.isNull())
            m_folder->exec(QStringLiteral("update userpwd set pwd='%1'").arg(plainStored));
        MessageBoxRecorder boxes;
        AppExitRecorder exits;

        fillAndPress(current, newPassword, again);

        QCOMPARE(boxes.count(), 1);
        const MessageBoxes::Request box = boxes.last();
        QCOMPARE(box.caption, QStringLiteral("提示"));
        QCOMPARE(box.text, changed ? kSuccess : kFailure);
        QCOMPARE(box.icon, MessageBoxes::Icon::None);
        QCOMPARE(box.buttons, QList<MessageBoxes::Button>{MessageBoxes::Button::Ok});
        QCOMPARE(box.defaultButton, MessageBoxes::Button::Ok);
        // The fields are emptied after a refusal as well as after a success.
        for (const char* name : {"Edit4", "Edit5", "Edit6"})
            QVERIFY2(edit(name)->text().isEmpty(), name);
        // Only a success ends the program.
        QCOMPARE(exits.calls(), changed ? 1 : 0);

        QVERIFY(loginAccepts(accepted));
        for (const QString& text : refused)
            QVERIFY2(!loginAccepts(text), qPrintable(text));
    }

    void noStoredPasswordAlwaysFails()
    {
        // With no row in userpwd, three empty fields must not pass as a match between an empty
        // password and a missing one.
        m_folder->exec(QStringLiteral("delete from userpwd"));
        MessageBoxRecorder boxes;
        AppExitRecorder exits;
        fillAndPress(QString(), QString(), QString());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, kFailure);
        QCOMPARE(exits.calls(), 0);
        QVERIFY(!loginAccepts(QString()));
    }

    void databaseErrorKeepsTheFields_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("table cannot be read") << QStringLiteral("drop table userpwd");
        // The trigger leaves the table readable, so the current password is checked successfully
        // and only the update fails. Dropping the table already fails the read.
        QTest::newRow("password cannot be written")
            << QStringLiteral("create trigger refuse before update on userpwd "
                              "begin select raise(abort, 'userpwd is read-only'); end");
    }

    void databaseErrorKeepsTheFields()
    {
        QFETCH(QString, fault);
        m_folder->exec(fault);
        MessageBoxRecorder boxes;
        AppExitRecorder exits;

        fillAndPress(QStringLiteral("abc123"), QStringLiteral("new1"), QStringLiteral("new1"));

        QCOMPARE(boxes.count(), 1);
        // An error of the database is told apart from a refused password by its box: the
        // application title and the critical icon instead of 提示 and no icon. The fields also keep
        // their text, so the user can try again.
        QCOMPARE(boxes.last().caption, MessageBoxes::applicationTitle());
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("abc123"));
        QCOMPARE(edit("Edit5")->text(), QStringLiteral("new1"));
        QCOMPARE(edit("Edit6")->text(), QStringLiteral("new1"));
        QCOMPARE(exits.calls(), 0);
        // Only the trigger leaves a table to log in against; there the old password must have
        // survived the aborted update.
        if (fault.startsWith(QLatin1String("create")))
            QVERIFY(loginAccepts(QStringLiteral("abc123")));
    }
};

QTEST_MAIN(TestPasswordPage)
#include "tst_passwordpage.moc"
