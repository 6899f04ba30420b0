#pragma once

#include <memory>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class Ledger;

// A temporary program folder as the ledger tool makes it: kvt.dll keyed with a
// random key and holding a login password, kvt.key with that key sealed under
// the password and a recovery code, zhangbu.ini without a key, and opt/ with
// the three GBK list files; or, in the layout of older folders, the key in
// zhangbu.ini and no kvt.key. Removed with the object. Folders of the same
// password and layout in one test program are copies of one made first, with
// its key. Argon2id runs at its least (PasswordForm::Strength::Minimum).
class TempProgramFolder final
{
public:
    enum class Layout { SealedKey, KeyInSettings };

    explicit TempProgramFolder(const QString& loginPassword = QStringLiteral("abc123"),
                               Layout layout = Layout::SealedKey);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const;
    QString ledgerPath() const;
    QByteArray key() const { return m_key; }
    // The grouped recovery code of a sealed-key folder; empty for the older layout.
    QString recoveryCode() const { return m_recoveryCode; }
    QString keySlotPath() const;

    // A new connection of its own.
    std::unique_ptr<Ledger> openLedger() const;
    // The folder's own connection for the helpers below, opened on first use.
    Ledger& ledger();
    void closeLedger();

    // Writes a file under the folder byte for byte (folders made as needed).
    void writeListBytes(const QString& relative, const QByteArray& gbkBytes);
    // Encodes the text as GBK and writes it as it stands (no line-end changes).
    void writeList(const QString& relative, const QString& text);

    // Inserts one entry straight into shouzhi and returns its 编号.
    qint64 addEntry(const QString& date, const QString& direction, const QString& item, double amount,
                    const QString& member, const QString& remark = {},
                    const QString& flag = QStringLiteral("是"));
    // Sets every row of chushijine; an invalid QVariant writes NULL.
    void setOpening(const QVariant& date, const QVariant& amount, const QVariant& remark);
    void exec(const QString& sql);

private:
    QTemporaryDir m_dir;
    QByteArray m_key;
    QString m_recoveryCode;
    std::unique_ptr<Ledger> m_ledger;
};
