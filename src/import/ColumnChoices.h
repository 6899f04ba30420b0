#pragma once

#include <QStringList>

class QComboBox;

namespace ColumnChoices {

// Fills a mapping drop-down: "（无）", then the header's columns in order, so
// entry n + 1 is column n; column is the one to show chosen (-1 for none).
void fill(QComboBox* combo, const QStringList& header, int column);

// The column a drop-down filled by fill() has chosen, -1 for none.
int chosen(const QComboBox* combo);

} // namespace ColumnChoices
