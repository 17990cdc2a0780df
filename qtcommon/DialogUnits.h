#pragma once
// Dialog layouts are given in dialog units: a quarter of the font's average
// character width across, an eighth of its height down. A conversion is
// rounded to the nearest pixel, halves up, so that a layout keeps its
// proportions whatever the font.

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace tervane {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  // Units of a font whose average character is `baseX` pixels wide and
  // `baseY` pixels high.
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

  int X(int du) const { return (du * baseX_ + 2) / 4; }
  int Y(int du) const { return (du * baseY_ + 4) / 8; }
  QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
  QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }
  void Place(QWidget* widget, int x, int y, int w, int h) const;

 private:
  int baseX_;
  int baseY_;
};

}  // namespace tervane
