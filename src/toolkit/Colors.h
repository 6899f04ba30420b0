#pragma once

#include <QColor>

// The program's few fixed colours.
namespace Colors {
inline const QColor moneyGreen{192, 220, 192};
inline const QColor selectedRow{199, 237, 204};
inline const QColor evenRow{224, 240, 255};
inline const QColor linkGreen{12, 120, 31};
inline const QColor linkVisited{166, 202, 240};
} // namespace Colors
