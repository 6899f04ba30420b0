#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Dataset;

// What the statistics chart draws for the result the statistics dataset holds:
// income beside expense per period for the comparison, the sums per period
// stacked by group for a grouped layout, nothing for any other result.
class ChartData final
{
public:
    enum class Kind { None, Comparison, Grouped };

    // One value per category, in the order of the categories.
    struct Series
    {
        QString name;
        QList<double> values;
    };

    // The value axis: from low to high in steps of step, each tick a round number.
    struct Scale
    {
        double low = 0;
        double high = 1;
        double step = 1;
        QList<double> ticks() const;
        // The ticks in the general number form ("1500", "12.5", "0.0001").
        QStringList labels() const;
    };

    static constexpr int kMaxPeriods = 24;
    static constexpr int kMaxGroups = 8;
    static const QString kIncome;  // "收入"
    static const QString kExpense; // "支出"
    static const QString kRest;    // "其他": the groups beyond the largest eight
    static const QString kUnsplit; // "收支金额": the one series of a layout without groups
    static const QString kNoName;  // "（空）": a group whose name is empty

    // At most maxPeriods periods (the newest), never more than kMaxPeriods.
    static ChartData fromDataset(const Dataset& dataset, int maxPeriods = kMaxPeriods);
    // Round ticks that take in lowest, highest and zero, about five steps apart.
    static Scale scaleFor(double lowest, double highest);

    Kind kind() const { return m_kind; }
    // Period keys, at most the newest kMaxPeriods, oldest first.
    const QStringList& categories() const { return m_categories; }
    const QList<Series>& series() const { return m_series; }
    const Scale& scale() const { return m_scale; }

private:
    void build(const Dataset& dataset, int maxPeriods);
    void fitScale();

    Kind m_kind = Kind::None;
    QStringList m_categories;
    QList<Series> m_series;
    Scale m_scale;
};
