#pragma once

#include <QString>
#include <QStringList>

// The working copy of an item list as the lines of its text box: one string per
// logical line (word wrap is display only), the last one empty when the text ends
// with a line break. Entries are the lines without that empty last line; an
// operation on a line that is no entry changes nothing.
namespace ItemLines {

// Splits a text at its line ends (CR LF, lone CR, lone LF).
QStringList fromText(const QString& text);
// Joins the lines with LF.
QString toText(const QStringList& lines);

// The number of entries: the lines less an empty last line.
int entryCount(const QStringList& lines);

// Exchanges entry n with the one above; false (nothing changed) on entry 0 or on
// a line that is no entry.
bool moveUp(QStringList& lines, int n);
// Exchanges entry n with the one below; false on the last entry or on a line
// that is no entry.
bool moveDown(QStringList& lines, int n);
// Removes entry n with its line break; the last entry leaves the line break of
// the entry before it, so the text still ends with one. False on a line that is
// no entry.
bool remove(QStringList& lines, int n);
// Appends an entry as a new last line and returns the line the caret goes to,
// just after the added text: the new entry's line, or the empty line after it
// when the text ended with a line break.
int append(QStringList& lines, const QString& entry);

} // namespace ItemLines
