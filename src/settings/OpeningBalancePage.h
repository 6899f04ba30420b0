#pragma once

#include <memory>
#include <QDate>
#include <QWidget>

namespace Ui {
class OpeningBalancePage;
}
class Ledger;

// The "初始金额维护" page; its three fields are the opening balance fields the
// balance line reads.
class OpeningBalancePage final : public QWidget
{
    Q_OBJECT
public:
    // The opening balance is saved to table chushijine of this ledger.
    explicit OpeningBalancePage(Ledger& ledger, QWidget* parent = nullptr);
    ~OpeningBalancePage() override;

    QDate openingDate() const;
    // The first showing's fill: each step only when the value could be read.
    void setOpeningDate(const QDate& date);
    void setOpeningAmount(const QString& amount);
    void setOpeningRemark(const QString& remark);

private:
    void RzButton12Click();

    std::unique_ptr<Ui::OpeningBalancePage> ui;
    Ledger& m_ledger;
};
