#include "Dataset.h"
#include "MessageBoxRecorder.h"
#include "Modal.h"
#include "ProgramStart.h"
#include "TDataModule2.h"
#include "TempProgramFolder.h"
#include "TForm1.h"
#include "Typing.h"
#include "WebAddress.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

// This program's own allocator: once armed, the next request fails as an
// exhausted heap would, so a test can make reading the journal run out of
// memory at a chosen moment without using up the machine's.
namespace {
std::atomic<bool> g_failNext{false};
std::atomic<int> g_failures{0};

void* allocate(std::size_t size)
{
    if (g_failNext.exchange(false, std::memory_order_relaxed)) {
        g_failures.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

using Outcome = ProgramStart::Outcome;

namespace {

const QString kPassword = QStringLiteral("Guard-pw1");
const QString kOutOfMemory = QStringLiteral("内存不足，操作未能完成。");

void logIn(QWidget* login)
{
    typeText(login->findChild<QLineEdit*>(QStringLiteral("Edit1")), kPassword);
    login->findChild<QPushButton*>(QStringLiteral("RzButton1"))->click();
}

qint64 journalRows(TDataModule2& data)
{
    return data.ADOQuery1().recordCount();
}

} // namespace

// A failure inside a handler that Qt calls ends in the error box; it never
// leaves through the event loop, and the program goes on.
class TestGuard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    void init() { m_folder = std::make_unique<TempProgramFolder>(kPassword); }
    void cleanup()
    {
        WebAddress::setOpener({});
        m_folder.reset();
    }

    // The first showing reads the journal again when another program has written
    // to the ledger meanwhile; that read runs out of memory. The main window
    // still shows, with the error box, and the program goes on.
    void firstShowingRunsOutOfMemory()
    {
        constexpr int kEntries = 60000;
        m_folder->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO shouzhi (日期, 方向, 项目, 金额, 成员, 是否必须, 备注) "
                           "SELECT date('2023-01-01', '+' || (i % 700) || ' days'), '支', '餐饮', "
                           "i % 97 + 0.5, '爸爸', '是', 'guard ' || i FROM n")
                .arg(kEntries));
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        whenModal(logIn);
        ProgramStart start(m_folder->path());
        ProgramStart::Hooks hooks;
        hooks.beforeShow = [&](TForm1&) {
            m_folder->addEntry(QStringLiteral("2024-05-01"), QStringLiteral("收"), QStringLiteral("工资"),
                               900, QStringLiteral("妈妈"));
            m_folder->closeLedger();
            g_failures = 0;
            // The first allocation of the journal's next read fails.
            QObject::connect(
                &start.data()->ADOQuery1(), &QAbstractItemModel::modelAboutToBeReset, this,
                [] { g_failNext = true; }, Qt::SingleShotConnection);
        };
        const Outcome outcome = start.run(hooks);
        g_failNext = false;
        QCOMPARE(outcome, Outcome::Running);
        QVERIFY2(g_failures > 0, "no allocation failed: the journal was not read again");
        QVERIFY(start.form()->isVisible());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.last().text, kOutOfMemory);

        // With memory back, the journal reads in full again.
        start.form()->findChild<QAction*>(QStringLiteral("N5"))->trigger();
        start.form()->findChild<QAction*>(QStringLiteral("N4"))->trigger();
        start.data()->journalReload();
        QCOMPARE(journalRows(*start.data()), qint64(kEntries + 1));
        QCOMPARE(boxes.count(), 1);
    }

    void loginLinkFailureStaysInTheLoginWindow_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("runtime error") << 0 << QStringLiteral("浏览器未能启动。");
        QTest::newRow("out of memory") << 1 << kOutOfMemory;
        QTest::newRow("not an exception class") << 2 << QStringLiteral("未知错误。");
    }
    void loginLinkFailureStaysInTheLoginWindow()
    {
        QFETCH(int, failure);
        QFETCH(QString, shown);
        WebAddress::setOpener([failure](const QUrl&) -> bool {
            if (failure == 0)
                throw std::runtime_error("浏览器未能启动");
            if (failure == 1)
                throw std::bad_alloc();
            throw 42;
        });
        MessageBoxRecorder boxes;
        QDir::setCurrent(m_folder->path());
        bool stayed = false;
        whenModal([&stayed](QWidget* login) {
            auto* link = login->findChild<QLabel*>(QStringLiteral("RzURLLabel1"));
            QTest::mouseClick(link, Qt::LeftButton);
            stayed = login->isVisible();
            login->findChild<QPushButton*>(QStringLiteral("RzButton2"))->click();
        });
        ProgramStart start(m_folder->path());
        QCOMPARE(start.run(), Outcome::LoggedOut);
        QVERIFY(stayed);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.last().text, shown);
    }
};

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
