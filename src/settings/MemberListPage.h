#pragma once

#include "ShownPage.h"
#include <memory>
#include <QWidget>

namespace Ui {
class MemberListPage;
}

// The "家庭成员维护" page: the member list as free text, one member per line,
// written back whole by "保存".
class MemberListPage final : public QWidget, public ShownPage
{
    Q_OBJECT
public:
    explicit MemberListPage(const QString& programDir, QWidget* parent = nullptr);
    ~MemberListPage() override;

    // The page became visible: the member file replaces the working copy.
    void TabSheet10Show();
    void pageShown() override { TabSheet10Show(); }

private:
    void RzButton16Click();

    std::unique_ptr<Ui::MemberListPage> ui;
    QString m_programDir;
};
