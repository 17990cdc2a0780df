#pragma once
// The README's pictures: with TERVANE_SHOTS_DIR set, a test saves the window
// there as NAME.png, with the tool tip of (row, column) drawn over it when
// row >= 0. Without it, nothing happens.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QToolTip>

#include "DeviceColumns.h"
#include "gxListCtrl.h"

namespace tervane::testing {

inline void SaveShot(QWidget* frame, gxListCtrl* grid, const char* name, int row = -1, int column = kColDevName) {
  const QByteArray dir = qgetenv("TERVANE_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QPixmap shot = frame->grab();
  if (row >= 0) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QToolTip::showText(grid->viewport()->mapToGlobal(cell.center()), grid->ToolTipText(row * 1024 + column + 1),
                       grid->viewport(), cell);
    QTest::qWait(100);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->inherits("QTipLabel") || !w->isVisible()) continue;
      QPainter painter(&shot);
      painter.drawPixmap(w->mapToGlobal(QPoint()) - frame->mapToGlobal(QPoint()), w->grab());
    }
    QToolTip::hideText();
  }
  shot.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

}  // namespace tervane::testing
