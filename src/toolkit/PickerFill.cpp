#include "PickerFill.h"

#include "Logging.h"
#include <QComboBox>
#include <QListView>
#include <QStringListModel>

namespace PickerFill {
namespace {

// Remembers which list it was given, so that an unchanged one is not set again.
class ListModel final : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;

    void take(const ListCache::Lines& lines, const QString& first)
    {
        // Anything else that changed the rows (the picker's clear(), an insert
        // after Enter) leaves a list that no longer shares the one it was given.
        if (lines.version == m_version && first == m_first && stringList() == m_given)
            return;
        QStringList all;
        if (first.isEmpty()) {
            all = lines.entries;
        } else {
            all.reserve(lines.entries.size() + 1);
            all.append(first);
            all.append(lines.entries);
        }
        setStringList(all);
        m_given = all;
        m_version = lines.version;
        m_first = first;
    }

private:
    QStringList m_given;
    quint64 m_version = 0;
    QString m_first;
};

ListModel* listModel(QComboBox* picker)
{
    if (auto* model = dynamic_cast<ListModel*>(picker->model()))
        return model;
    auto* model = new ListModel(picker);
    picker->setModel(model);
    // Every entry is one line of text: the popup lays out a long list without
    // measuring each entry.
    if (auto* list = qobject_cast<QListView*>(picker->view()))
        list->setUniformItemSizes(true);
    return model;
}

} // namespace

void show(QComboBox* picker, const ListCache::Lines& lines, const QString& first)
{
    listModel(picker)->take(lines, first);
    if (picker->count() > 0) {
        // Also puts the first entry back over a typed text when it was selected already.
        picker->setCurrentIndex(0);
        picker->setEditText(picker->itemText(0));
    } else {
        picker->setCurrentIndex(-1);
        picker->clearEditText();
    }
}

void clear(QComboBox* picker)
{
    show(picker, {}, {});
}

ListCache::Lines read(QComboBox* picker, const QString& path)
{
    try {
        return ListCache::shared().read(path);
    } catch (const std::exception& error) {
        qCWarning(zbData) << "pick list not read, picker emptied:" << error.what();
        clear(picker);
        throw;
    } catch (...) {
        clear(picker);
        throw;
    }
}

} // namespace PickerFill
