#pragma once

#include "ListCache.h"

#include <QString>

class QComboBox;

// Fills an editable combo box from a pick list through one QStringListModel of
// its own, which takes the list whole: no item is inserted one by one, and a
// list that did not change since the last fill is not set again.
namespace PickerFill {

// The picker offers `first` (unless empty) and then the entries; the first of
// them is selected, so it becomes the picker's text. With nothing to offer the
// text is empty. What the picker showed or held before is not kept.
void show(QComboBox* picker, const ListCache::Lines& lines, const QString& first = {});

// No entries and an empty text.
void clear(QComboBox* picker);

// The list at `path` through the shared cache; when it cannot be read the picker
// is cleared and the error goes on.
ListCache::Lines read(QComboBox* picker, const QString& path);

} // namespace PickerFill
