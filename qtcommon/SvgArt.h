#pragma once
// Pictures kept as SVG files (usually in a resource), drawn at the pixel
// sizes the programs show them at.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <initializer_list>

namespace tervane {

// The picture stretched over a transparent square of `size` pixels; only
// the transparent square when the file cannot be read as SVG.
QPixmap RenderSvg(const QString& file, int size);

// An icon holding the picture drawn at each of `sizes`.
QIcon SvgIcon(const QString& file, std::initializer_list<int> sizes);

}  // namespace tervane
