#pragma once

#include <QByteArray>
#include <QString>

// Generated benchmark ledgers kept between runs in a folder outside the
// repository, one file per size and generator version, because a ledger of a
// million entries takes a while to make. A cached file is only ever copied,
// never opened for writing.
class LedgerCache final
{
public:
    // The database key and login password of every benchmark ledger.
    static const QByteArray kKey;
    static const QString kPassword;

    // ${XDG_CACHE_HOME:-$HOME/.cache}/zhangbu-bench
    static QString defaultFolder();

    explicit LedgerCache(const QString& folder);

    const QString& folder() const { return m_folder; }

    // The cached ledger of this many entries, made first when missing. Throws
    // LedgerError.
    QString ensure(int entries);

    // Changes whenever the generator, its bench options or the table layout
    // would write a different ledger: a hash of a small generated one.
    QString generatorVersion();

private:
    static void makeLedger(const QString& path, int entries);
    // Half-made files of generators that were interrupted.
    static void removeAbandoned(const QString& path);

    QString m_folder;
    QString m_version;
};
