/*
 * Draws an SVG file onto a transparent square of a given pixel size, and gathers such squares at
 * several sizes into one icon.
 */
#include "SvgArt.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace tervane {

QPixmap RenderSvg(const QString& file, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared first; an unreadable file leaves it
  // clear.
  image.fill(Qt::transparent);
  QSvgRenderer renderer(file);
  if (renderer.isValid()) {
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
  }
  return QPixmap::fromImage(image);
}

QIcon SvgIcon(const QString& file, std::initializer_list<int> sizes) {
  QIcon icon;
  // Each size adds its own pixmap, so the icon reports every size given.
  for (int size : sizes) icon.addPixmap(RenderSvg(file, size));
  return icon;
}

}  // namespace tervane
