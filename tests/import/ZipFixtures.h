#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Invented ZIP archives for the tests, written by libzip in memory: stored or
// deflated entries, each encrypted or not, names flagged UTF-8 or raw bytes (a GBK
// name as Chinese Windows writes it), and headers that lie about a size.
namespace ZipFixtures {

enum class Encryption { None, Traditional, Aes128, Aes192, Aes256 };

struct Entry
{
    QString name; // written as UTF-8, flagged so
    QByteArray bytes;
    Encryption encryption = Encryption::None;
    QByteArray password;
    bool compress = true;     // deflated, else stored
    QByteArray rawName;       // when set, written instead of name, as these bytes without the UTF-8 flag
    qint64 declaredSize = -1; // when set, the uncompressed size both headers claim instead of the true one
};

// The whole archive. Fails the test program (qFatal) when libzip refuses.
QByteArray zip(const QVector<Entry>& entries);
// The archive written to a file; false when the file cannot be written.
bool writeFile(const QString& path, const QVector<Entry>& entries);

} // namespace ZipFixtures
