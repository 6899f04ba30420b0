#pragma once

#include <QString>
#include <QStringList>

// The three GBK pick-list files under opt/ of the program folder.
namespace ListFiles {

inline const QString kExpenseItems = QStringLiteral("opt/xmz.dll");
inline const QString kIncomeItems = QStringLiteral("opt/xms.dll");
inline const QString kMembers = QStringLiteral("opt/cy.dll");

// The program folder, ending in a separator, followed by the relative name.
QString listPath(const QString& programDir, const QString& relativeName);

// opt/xms.dll for "收", opt/xmz.dll for "支" (after trimming), else the empty text.
QString itemFileFor(const QString& direction);

// The file's bytes as they stand. Throws LedgerError naming the file when it
// cannot be read (missing, a folder, no read access).
QByteArray readBytes(const QString& path);

// Reads the whole file as GBK with every line end made CR LF. Bytes that form no
// GBK character, a character cut short at the end included, read as the
// replacement character U+FFFD; a NUL byte reads as U+0000. Throws as readBytes.
QString readNormalized(const QString& path);

// The entries of a CR LF text: one per line, blanks kept; only a last line that
// is empty is dropped, so an empty text has no entries.
QStringList entries(const QString& normalizedText);

// The entries of a file's GBK bytes, as entries(readNormalized()) gives them,
// in one pass without the CR LF text.
QStringList entriesOf(const QByteArray& gbkBytes);

// readBytes and entriesOf at once.
QStringList readEntries(const QString& path);

// Writes the text as GBK, every line end as CR LF, nothing added after the last
// line. Refuses text GBK cannot hold, a NUL character (most tools end the text
// there) and a file it may not write, leaving the file as it was; the file is
// replaced whole or not at all. Throws LedgerError.
void save(const QString& path, const QString& text);

} // namespace ListFiles
