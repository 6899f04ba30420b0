/*
 * Builds the modal dialog that either makes a new ledger or takes over a folder that already holds
 * one. Both routes fill m_chosen and then call accept(), so chosen() means something only after an
 * accepted result. createLedger() passes the typed password through LedgerFolder::create() and
 * goes on to the recovery code, while useFolder() looks for the ledger file and has ProgramPlace
 * remember the folder. Refused input or a failed creation shows a message and leaves the dialog
 * open for another try.
 */
#include "FormNewLedger.h"

#include "LedgerError.h"
#include "LedgerFolder.h"
#include "MessageBoxes.h"
#include "SecretBytes.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Plain text keeps a folder name such as "a<b>c" from being read as markup.
QLabel* wrappedLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLineEdit* passwordBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

// How many of lower case, upper case, digits and other characters the text mixes.
int characterKinds(const QString& text)
{
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (c.isLower())
            lower = true;
        else if (c.isUpper())
            upper = true;
        else
            other = true;
    }
    // A kind counts once however often it occurs, so "abc12" gives 2. Chinese characters have no
    // case and are no digits, so they fall under other: "账簿1" gives 2 as well.
    return int(lower) + int(upper) + int(digit) + int(other);
}

} // namespace

FormNewLedger::FormNewLedger(const ProgramPlace& place, ShowCode showCode, QWidget* parent)
    : QDialog(parent), m_place(place), m_showCode(std::move(showCode))
{
    setObjectName(QStringLiteral("FormNewLedger"));
    setWindowTitle(QStringLiteral("新建账簿"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    if (!place.missingRemembered.isEmpty())
        layout->addWidget(wrappedLabel(QStringLiteral("labelMissingFolder"),
                                       QStringLiteral("上次使用的账簿文件夹“%1”里找不到账簿文件 kvt.dll。"
                                                      "可以在下面新建账簿，或者再选一次已有的账簿文件夹。")
                                           .arg(shown(place.missingRemembered)),
                                       this));
    layout->addWidget(wrappedLabel(QStringLiteral("labelNewLedgerIntro"),
                                   QStringLiteral("请设定登录密码，程序会在这个文件夹里新建账簿："), this));
    QLabel* folder = wrappedLabel(QStringLiteral("labelNewLedgerFolder"), shown(place.programDir), this);
    // Selectable, so that the user can copy the path.
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder);

    m_password = passwordBox(QStringLiteral("editNewPassword"), this);
    m_again = passwordBox(QStringLiteral("editNewPasswordAgain"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("登录密码："), m_password);
    form->addRow(QStringLiteral("再输一次："), m_again);
    layout->addLayout(form);
    m_strength = wrappedLabel(QStringLiteral("labelPasswordStrength"), strengthHint(QString()), this);
    layout->addWidget(m_strength);
    layout->addWidget(wrappedLabel(QStringLiteral("labelNewLedgerAdvice"),
                                   QStringLiteral("登录密码用来加密账簿。新建后会显示账簿的恢复码："
                                                  "忘记登录密码时，只能用它重设密码。"),
                                   this));

    auto* existing = new QPushButton(QStringLiteral("使用已有的账簿文件夹..."), this);
    existing->setObjectName(QStringLiteral("buttonExistingFolder"));
    existing->setFlat(true);
    existing->setCursor(Qt::PointingHandCursor);
    // A QDialog makes its push buttons auto-default, and a focused one would then take over the
    // Enter key. Switching that off here and on the cancel button keeps Enter on m_create.
    existing->setAutoDefault(false);
    existing->setStyleSheet(QStringLiteral("QPushButton { color: rgb(12,120,31); text-decoration: underline; "
                                           "border: none; text-align: left; padding: 0; }"));
    m_create = new QPushButton(QStringLiteral("新建账簿"), this);
    m_create->setObjectName(QStringLiteral("buttonCreateLedger"));
    m_create->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("buttonCancelNewLedger"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(existing);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(cancel);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    // clear() emits textChanged too, so emptying the box in createLedger() also puts the hint back
    // to "nothing typed yet".
    connect(m_password, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_strength->setText(strengthHint(text)); });
    connect(m_create, &QPushButton::clicked, this, &FormNewLedger::createLedger);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(existing, &QPushButton::clicked, this, &FormNewLedger::pickFolder);
    m_password->setFocus();
}

// Only advice: createLedger() refuses an empty password but takes a weak one. The order of the
// tests matters, since length alone earns "strong" from 16 on, but only after the test for two
// kinds: 16 equal letters stay weak. "abcdefg1" (8 long, 2 kinds) is medium, "Abcdefghij12" (12
// long, 3 kinds) is strong.
QString FormNewLedger::strengthHint(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("密码强度：（还没有输入）");
    const qsizetype length = password.size();
    const int kinds = characterKinds(password);
    if (length < 8)
        return QStringLiteral("密码强度：弱。建议至少 8 个字符。");
    if (kinds < 2)
        return QStringLiteral("密码强度：弱。建议混用字母、数字和符号。");
    if ((length >= 12 && kinds >= 3) || length >= 16)
        return QStringLiteral("密码强度：强。");
    return QStringLiteral("密码强度：中。更长、混用更多种字符的密码更安全。");
}

void FormNewLedger::createLedger()
{
    QString password = m_password->text();
    if (password.isEmpty()) {
        MessageBoxes::note(QStringLiteral("登录密码不能为空，请输入登录密码。"));
        m_password->setFocus();
        return;
    }
    // Compared exactly as typed, with no trimming. Both boxes are emptied because the user cannot
    // see which of the two was mistyped.
    if (m_again->text() != password) {
        SecretBytes::wipe(password);
        MessageBoxes::note(QStringLiteral("两次输入的登录密码不一致，请重新输入。"));
        m_password->clear();
        m_again->clear();
        m_password->setFocus();
        return;
    }
    LedgerFolder::Plan plan;
    plan.dir = m_place.programDir;
    plan.password = password;
    plan.sharedDir = m_place.sharedDir;
    // Made for the user alone: the ledger, its key slots and the backups lie in it.
    plan.newDirPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    LedgerFolder::Report report;
    // Override cursors stack, so this one needs exactly one restore on either way out. It comes
    // before the message box or the recovery code, which would otherwise appear under a wait
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        report = LedgerFolder::create(plan);
    } catch (const LedgerError& error) {
        QApplication::restoreOverrideCursor();
        SecretBytes::wipe(password);
        SecretBytes::wipe(plan.password);
        // The boxes keep their text here, so the user can press the button again once the cause is
        // gone.
        MessageBoxes::note(QStringLiteral("新建账簿失败：%1").arg(error.text()));
        return;
    }
    QApplication::restoreOverrideCursor();
    SecretBytes::wipe(password);
    SecretBytes::wipe(plan.password);
    m_password->clear();
    m_again->clear();
    // The ledger exists by now, so declining to confirm the code does not undo it. The report's
    // own string is passed by reference and is wiped in the call.
    showRecoveryCode(report.recoveryCode);
    m_chosen = m_place;
    // The program folder now has a ledger, so the note about the missing one must not travel on
    // with the chosen place.
    m_chosen.missingRemembered.clear();
    accept();
}

// Takes the caller's string by reference so that the wipe at the end reaches it. A confirmed code
// ends the loop at once; otherwise Yes shows the same code again and another answer gives up on
// it.
void FormNewLedger::showRecoveryCode(QString& groupedCode)
{
    // Shown until confirmed, or until the user says twice that they will do without it.
    while (!m_showCode(groupedCode)) {
        const MessageBoxes::Button answer = MessageBoxes::titled(
            QStringLiteral("恢复码"),
            QStringLiteral(
                "还没有确认抄下恢复码。恢复码只在现在显示：没有它，忘记登录密码后谁也打不开这个账簿。"
                "\n要再看一次恢复码吗？"),
            MessageBoxes::Icon::Warning, {MessageBoxes::Button::Yes, MessageBoxes::Button::No},
            MessageBoxes::Button::Yes);
        if (answer != MessageBoxes::Button::Yes)
            break;
    }
    SecretBytes::wipe(groupedCode);
}

void FormNewLedger::pickFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("使用已有的账簿文件夹"), QDir::homePath());
    if (!folder.isEmpty())
        useFolder(folder);
}

void FormNewLedger::useFolder(const QString& folder)
{
    // Tests only that a file of that name is there, not that it opens; a folder called like the
    // ledger file does not pass.
    if (!QFileInfo(QDir(folder).filePath(LedgerFolder::kLedgerFile)).isFile()) {
        MessageBoxes::note(QStringLiteral("文件夹“%1”里没有账簿文件 kvt.dll。请选择一个已有的账簿文件夹。")
                               .arg(shown(folder)));
        return;
    }
    try {
        ProgramPlace::remember(folder);
    } catch (const LedgerError& error) {
        // This start still uses the folder; the next one asks again.
        MessageBoxes::note(
            QStringLiteral("无法记住这个账簿文件夹，下次启动时需要再选一次：%1").arg(error.text()));
    }
    // The picked folder replaces the program folder, while the shared folder stays the one this
    // dialog was given.
    m_chosen = ProgramPlace::installedIn(folder, m_place.sharedDir);
    accept();
}
