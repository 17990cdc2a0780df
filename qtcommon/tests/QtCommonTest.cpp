// Dialog units and SVG pictures as both programs use them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "DialogUnits.h"
#include "SvgArt.h"

namespace tervane {
namespace {

TEST(DialogUnits, RoundToTheNearestPixelHalvesUp) {
  const DialogUnits du(6, 13);  // 1.5 pixels across, 1.625 down per unit
  struct Case {
    int units;
    int x;
    int y;
  };
  // With bases 6 and 13, X(3) = (18 + 2) / 4 = 5 (4.5 rounds up) and Y(14) = (182 + 4) / 8 = 23
  // (22.75 rounds up).
  for (const Case& c : {Case{0, 0, 0}, Case{1, 2, 2}, Case{2, 3, 3}, Case{3, 5, 5}, Case{7, 11, 11}, Case{14, 21, 23},
                        Case{50, 75, 81}, Case{247, 371, 401}}) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(du.X(c.units), c.x);
    EXPECT_EQ(du.Y(c.units), c.y);
  }
  // Width and height are converted on their own, not from the converted edges: X(232) = (1392 + 2)
  // / 4 = 348 and Y(89) = (1157 + 4) / 8 = 145.
  EXPECT_EQ(du.Rect(7, 23, 232, 89), QRect(11, 37, 348, 145));
  EXPECT_EQ(du.Size(186, 95), QSize(279, 154));
  QLabel label;
  // Expected geometry: X(3) = 5, Y(3) = 43 / 8 = 5, X(50) = 302 / 4 = 75, Y(14) = 23.
  du.Place(&label, 3, 3, 50, 14);
  EXPECT_EQ(label.geometry(), QRect(5, 5, 75, 23));
}

TEST(DialogUnits, FollowTheFont) {
  QFont small = QApplication::font();
  small.setPixelSize(10);
  QFont large = small;
  large.setPixelSize(30);
  // Only comparisons are checked, so the test holds whatever font the platform supplies.
  EXPECT_GT(DialogUnits(large).X(100), DialogUnits(small).X(100));
  EXPECT_GT(DialogUnits(large).Y(100), DialogUnits(small).Y(100));
  // X(4) = (4 · baseX + 2) / 4 equals baseX, so this shows a 10-pixel font gives a base of at
  // least one pixel.
  EXPECT_GT(DialogUnits(small).X(4), 0);
}

class SvgArtTest : public ::testing::Test {
 protected:
  // An ASSERT failing here stops the test before it reads a file that was never written.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A red disc in the middle of a 10 by 10 view: the corners stay clear.
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
               R"(<circle cx="5" cy="5" r="4" fill="#ff0000"/></svg>)");
  }
  // Declared before path, which is initialised from it; members are built in declaration order.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("disc.svg"));
};

TEST_F(SvgArtTest, DrawsThePictureOverTheWholeSquare) {
  for (int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    const QImage image = RenderSvg(path, size).toImage();
    ASSERT_EQ(image.size(), QSize(size, size));
    // The centre lies inside the disc of radius 4, so it must be fully red at every size.
    EXPECT_EQ(image.pixelColor(size / 2, size / 2), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
  }
}

TEST_F(SvgArtTest, AnUnreadableFileGivesAClearSquare) {
  // The missing file makes the renderer invalid, so only the cleared square comes back.
  const QImage image = RenderSvg(dir.filePath(QStringLiteral("missing.svg")), 16).toImage();
  ASSERT_EQ(image.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(image.pixel(8, 8)), 0);
}

TEST_F(SvgArtTest, IconHoldsEverySize) {
  const QIcon icon = SvgIcon(path, {16, 32, 48});
  // The sizes come back in the order they were added.
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
  EXPECT_EQ(icon.pixmap(32).toImage().pixelColor(16, 16), QColor(255, 0, 0));
}

}  // namespace
}  // namespace tervane

int main(int argc, char** argv) {
  // Widgets and font metrics used by the tests need an application object to exist first.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
