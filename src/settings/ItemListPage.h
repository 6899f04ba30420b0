#pragma once

#include "ShownPage.h"
#include <memory>
#include <QWidget>

namespace Ui {
class ItemListPage;
}

// The "收支项目维护" page: the expense or income item list as a read-only working
// copy, reordered, added to and deleted from entry by entry, written back by "保存".
class ItemListPage final : public QWidget, public ShownPage
{
    Q_OBJECT
public:
    explicit ItemListPage(const QString& programDir, QWidget* parent = nullptr);
    ~ItemListPage() override;

    // The page became visible: the checked direction's list replaces the working copy.
    void TabSheet7Show();
    void pageShown() override { TabSheet7Show(); }

    static QString inputCaption();
    // Two lines, the second after a single CR, each with its trailing blanks.
    static QString inputPrompt();

private:
    void RzRadioButton1Click();
    void RzRadioButton2Click();
    void RzButton5Click();
    void RzButton8Click();
    void RzButton9Click();
    void RzButton10Click();
    void RzButton11Click();

    QString checkedFile() const;
    void loadList();
    int currentLine() const;
    // Puts the lines back into Memo2 and the caret on a line, at a column as far as
    // the line allows.
    void showLines(const QStringList& lines, int line, int column);

    std::unique_ptr<Ui::ItemListPage> ui;
    QString m_programDir;
    // Whether Memo2 holds the checked direction's list as last read; after a failed
    // read "保存" refuses, so no other list ever overwrites the file.
    bool m_loaded = false;
};
