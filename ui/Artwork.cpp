/*
 * Gives the program's pictures as icons drawn at sizes 16 to 64 from SVGs in the frame resource,
 * which the first call registers.
 */
#include "Artwork.h"

#include <QString>

#include "SvgArt.h"

// Kept outside the namespace, where Q_INIT_RESOURCE has to be used.
static void InitFrameResources() { Q_INIT_RESOURCE(frame); }

namespace tervane {
namespace {

QIcon Load(const char* name) {
  // A function-local static, so the resource is registered only once, however many icons are
  // loaded.
  static const bool loaded = [] {
    InitFrameResources();
    return true;
  }();
  (void)loaded;
  return SvgIcon(QStringLiteral(":/frame/") + QLatin1String(name), {16, 24, 32, 48, 64});
}

}  // namespace

QIcon ProgramIcon() { return Load("program.svg"); }
QIcon RefreshIcon() { return Load("refresh.svg"); }
QIcon UpdateIcon() { return Load("update.svg"); }
QIcon AboutIcon() { return Load("about.svg"); }

}  // namespace tervane
