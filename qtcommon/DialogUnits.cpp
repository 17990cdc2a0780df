/*
 * Measures a font's average letter width and line height, the bases the header's unit conversions
 * scale by, and places widgets in those units.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

namespace tervane {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics fm(font);
  const int alphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Averages over all 52 letters, rounding halves up: a 338-pixel alphabet gives 338 / 26 = 13,
  // then (13 + 1) / 2 = 7.
  baseX_ = (alphabet / 26 + 1) / 2;
  baseY_ = fm.height();
}

void DialogUnits::Place(QWidget* widget, int x, int y, int w, int h) const { widget->setGeometry(Rect(x, y, w, h)); }

}  // namespace tervane
