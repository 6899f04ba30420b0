// The bill reader of the import: the input is a whole bill file. CsvTable
// decodes and splits it, BillReader recognises the layout and reads the rows,
// and a generic CSV is read under a column mapping taken from the input's hash.
// Whole-file refusals come as ImportError; anything else must hold for what
// was read.

#include "BillReader.h"
#include "CsvTable.h"
#include "FuzzCheck.h"
#include "ImportError.h"
#include "TextRules.h"

#include <cstdint>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kPath = QStringLiteral("/fuzz/bill.csv");
const QString kName = QStringLiteral("bill.csv");

bool isLinePrefixed(const QString& message, int line)
{
    return message.startsWith(QStringLiteral("文件“%1”第 %2 行：").arg(kName).arg(line));
}

void checkRowValues(const BillRow& row)
{
    FUZZ_CHECK(row.direction.isEmpty() || row.direction == QStringLiteral("收") ||
               row.direction == QStringLiteral("支"));
    if (!row.refusal.isEmpty()) {
        FUZZ_CHECK(isLinePrefixed(row.refusal, row.line));
        FUZZ_CHECK(!row.excluded);
        return;
    }
    FUZZ_CHECK(row.date.isValid());
    FUZZ_CHECK(TextRules::isAmountText(row.amount));
    FUZZ_CHECK(row.excluded == !row.excludedReason.isEmpty());
}

// The table's records: one line each, in order, within the file's lines.
void checkTable(const CsvTable& table, const QByteArray& bytes)
{
    FUZZ_CHECK(table.size() > 0);
    FUZZ_CHECK(table.size() <= CsvTable::kMaxRecords);
    // Line ends cannot hide inside GB18030 characters, so the bytes tell the
    // most lines there can be.
    const int lineEnds = int(bytes.count('\n') + bytes.count('\r'));
    int previous = 0;
    for (int i = 0; i < table.size(); ++i) {
        const int line = table.line(i);
        FUZZ_CHECK(table.record(i).size() == table.fieldCount(i));
        FUZZ_CHECK(line > previous);
        FUZZ_CHECK(line <= lineEnds + 1);
        previous = line;
    }
}

void checkKnownLayout(const Bill& bill, const CsvTable& table)
{
    FUZZ_CHECK(bill.source != Bill::Source::Csv);
    FUZZ_CHECK(table.lines().contains(bill.headerLine));
    int previous = bill.headerLine;
    // Rows that can be imported are told apart, even where the bill repeats a number.
    QSet<QString> ids;
    for (const BillRow& row : bill.rows) {
        FUZZ_CHECK(row.line > previous);
        previous = row.line;
        checkRowValues(row);
        if (row.refusal.isEmpty()) {
            FUZZ_CHECK(!row.transactionId.isEmpty());
            FUZZ_CHECK(!row.transactionId.contains(u'\t'));
            FUZZ_CHECK(!ids.contains(row.transactionId));
            ids.insert(row.transactionId);
        }
    }
}

// The generic CSV under a mapping: every non-empty record after the header is
// a row, and the keys do not depend on the mapping.
void checkMapping(const Bill& recognised, const CsvTable& table, uint32_t seed)
{
    const int columns = int(recognised.header.size());
    // Each column from -1 to one past the header, so a missing one is tried too.
    const auto pick = [&seed, columns] {
        const int column = int(seed % uint32_t(columns + 2)) - 1;
        seed = seed / uint32_t(columns + 2) + seed * 2654435761u;
        return column;
    };
    ColumnMapping mapping;
    mapping.date = pick();
    mapping.amount = pick();
    mapping.direction = pick();
    mapping.item = pick();
    mapping.member = pick();
    mapping.remark = pick();
    mapping.signedAmount = (seed & 1) != 0;

    Bill bill;
    try {
        bill = BillReader::mapColumns(table, recognised, mapping);
    } catch (const ImportError& e) {
        FUZZ_CHECK(!e.text().isEmpty());
        return;
    }
    FUZZ_CHECK(mapping.isComplete());
    int headerIndex = int(table.lines().indexOf(recognised.headerLine));
    FUZZ_CHECK(headerIndex >= 0);
    int expectedRows = 0;
    for (int i = headerIndex + 1; i < table.size(); ++i) {
        bool empty = true;
        for (const QString& field : table.record(i))
            empty = empty && field.trimmed().isEmpty();
        expectedRows += empty ? 0 : 1;
    }
    FUZZ_CHECK(bill.rows.size() == expectedRows);

    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{20}#[1-9][0-9]*$"));
    QSet<QString> keys;
    for (const BillRow& row : bill.rows) {
        checkRowValues(row);
        FUZZ_CHECK(key.match(row.transactionId).hasMatch());
        FUZZ_CHECK(!keys.contains(row.transactionId));
        keys.insert(row.transactionId);
        if (row.refusal.isEmpty())
            FUZZ_CHECK(!row.direction.isEmpty());
    }

    ColumnMapping other;
    other.date = 0;
    other.amount = 0;
    other.signedAmount = true;
    const Bill again = BillReader::mapColumns(table, recognised, other);
    FUZZ_CHECK(again.rows.size() == bill.rows.size());
    for (int i = 0; i < bill.rows.size(); ++i)
        FUZZ_CHECK(again.rows[i].transactionId == bill.rows[i].transactionId);
}

// Every field as a bill's date and amount: what they accept is well formed.
void checkFieldReaders(const CsvTable& table)
{
    int budget = 64;
    for (int i = 0; i < table.size(); ++i) {
        for (const QString& field : table.record(i)) {
            if (--budget < 0)
                return;
            const QDate date = BillReader::parseDate(field);
            if (date.isValid() && date.year() >= 1000)
                FUZZ_CHECK(BillReader::parseDate(TextRules::dateText(date)) == date);
            const QString amount = BillReader::parseAmount(field, true);
            FUZZ_CHECK(amount.isEmpty() || TextRules::isAmountText(amount));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CsvTable table;
    try {
        table = CsvTable::fromBytes(bytes, kPath);
    } catch (const ImportError& e) {
        FUZZ_CHECK(e.text().contains(kName));
        return 0;
    }
    checkTable(table, bytes);
    FUZZ_CHECK(table.path() == kPath);

    // The same UTF-8 with a byte-order mark splits alike.
    if (table.encoding() == CsvTable::Encoding::Utf8) {
        const CsvTable marked = CsvTable::fromBytes("\xEF\xBB\xBF" + bytes, kPath);
        FUZZ_CHECK(marked.encoding() == CsvTable::Encoding::Utf8Bom);
        FUZZ_CHECK(marked.lines() == table.lines());
        for (int i = 0; i < table.size(); ++i)
            FUZZ_CHECK(marked.record(i) == table.record(i));
    }
    checkFieldReaders(table);

    Bill bill;
    try {
        bill = BillReader::recognise(table);
    } catch (const ImportError& e) {
        FUZZ_CHECK(e.text().contains(kName));
        return 0;
    }
    FUZZ_CHECK(bill.path == kPath);
    if (bill.source == Bill::Source::Csv) {
        FUZZ_CHECK(bill.rows.isEmpty());
        checkMapping(bill, table, uint32_t(qHash(bytes)));
    } else {
        checkKnownLayout(bill, table);
    }
    return 0;
}
