// The AP grid apart from editing: colours and check cells as painted,
// header toggles and sorting, tool tips, the context menu and row images.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "GridFixture.h"

namespace tervane::testing {
namespace {

using ViewTest = GridFixture;

// --- Painting -----------------------------------------------------------------

class PaintTest : public GridFixture {
 protected:
  // Clearing the selection and the current index and moving focus to the window means no highlight
  // or focus frame tints a cell. Converting to RGB32 makes every pixel opaque, so pixel() compares
  // exactly against qRgb values, which also carry alpha 255.
  QImage Shot() {
    grid->clearSelection();
    grid->setCurrentIndex({});
    window->setFocus();  // no focus frame over a cell
    return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The rectangle is in viewport coordinates, the same coordinates as the image from Shot(), which
  // grabs the viewport.
  QRect Cell(int row, int column) const { return grid->visualRect(grid->Model()->index(row, column)); }
  // Counts exact matches only. The bounds are inclusive because QRect's right() and bottom() name
  // the last pixel inside.
  static int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
    }
    return n;
  }
  // Pixels of a text colour, also blended ones: strongly tinted towards it.
  static int CountNear(const QImage& image, const QRect& area, QColor colour) {
    // Each channel must lie within 40 of the target. For red (255,0,0), a pixel (230,20,20)
    // counts, while a half-blended edge pixel (255,128,128) does not.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
             std::abs(c.blue() - colour.blue()) < 40;
      }
    }
    return n;
  }
};

// Expected MAC text colours by fixture row: row 0 red, row 2 yellow, rows 1 and 3 black. The
// threshold of more than 10 pixels needs real glyph strokes, not a few stray pixels.
TEST_F(PaintTest, MacTextColourFollowsTheRowType) {
  const QImage image = Shot();
  struct Case {
    int row;
    QColor colour;
  };
  for (const Case& c :
       {Case{0, QColor(255, 0, 0)}, Case{1, QColor(0, 0, 0)}, Case{2, QColor(255, 255, 0)}, Case{3, QColor(0, 0, 0)}}) {
    SCOPED_TRACE(c.row);
    EXPECT_GT(CountNear(image, Cell(c.row, kColMac), c.colour), 10);
  }
  // Neither red nor yellow text where it does not belong.
  EXPECT_EQ(CountNear(image, Cell(1, kColMac), QColor(255, 0, 0)), 0);
  EXPECT_EQ(CountNear(image, Cell(0, kColMac), QColor(255, 255, 0)), 0);
  // The colour belongs to the MAC column only: row 0's IP text has no red.
  EXPECT_EQ(CountNear(image, Cell(0, kColIp), QColor(255, 0, 0)), 0);
}

// Each cell is sampled at one pixel, one in from its right edge and one down from its top.
TEST_F(PaintTest, KeyColumnsAreCyanOtherCellsWhiteDownToTheBottom) {
  const QImage image = Shot();
  const QRgb cyan = qRgb(128, 255, 255);
  const QRgb white = qRgb(255, 255, 255);
  for (int row = 0; row < grid->GetItemCount(); ++row) {
    EXPECT_EQ(image.pixel(Cell(row, kColType).topRight() + QPoint(-1, 1)), cyan);
    EXPECT_EQ(image.pixel(Cell(row, kColMac).topRight() + QPoint(-1, 1)), cyan);
    EXPECT_EQ(image.pixel(Cell(row, kColGateway).topRight() + QPoint(-1, 1)), white);
  }
  // Below the last row: the column stripes.
  const int y = grid->viewport()->height() - 2;
  ASSERT_GT(y, Cell(3, kColType).bottom());
  // The x positions are column centres, taken from row 3, carried down into the area with no rows.
  EXPECT_EQ(image.pixel(Cell(3, kColType).center().x(), y), cyan);
  EXPECT_EQ(image.pixel(Cell(3, kColMac).center().x(), y), cyan);
  EXPECT_EQ(image.pixel(Cell(3, kColDevName).center().x(), y), white);
}

// A tick is found by sampling fixed stroke positions, not by matching an image.
TEST_F(PaintTest, DhcpOneShowsATickedBoxOtherValuesAnEmptyOne) {
  const QImage image = Shot();
  const QRgb black = qRgb(0, 0, 0);
  auto tickPixels = [&](int row, int column) {
    const QRect cell = Cell(row, column);
    // The tick's strokes, relative to the moved box edge.
    const int x0 = cell.left() + 3 + 9;
    const int y0 = cell.top() + 3;
    int n = 0;
    // The seven offsets run left and down to (-4,4), then up to (-6,2), a check-mark shape. Each
    // is sampled at 3 heights, so a fully drawn tick gives 7 × 3 = 21 black pixels and no tick
    // gives 0.
    const int strokes[7][2] = {{0, 0}, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}, {-5, 3}, {-6, 2}};
    for (const auto& s : strokes) {
      for (int dy = 0; dy < 3; ++dy) n += image.pixel(x0 + s[0], y0 + s[1] + dy) == black;
    }
    return n;
  };
  // DHCP is the string "1" on row 0, "0" on row 1 and empty on row 2. Reboot is set on row 0 only.
  EXPECT_EQ(tickPixels(0, kColDhcp), 21);    // dhcp "1"
  EXPECT_EQ(tickPixels(1, kColDhcp), 0);     // "0"
  EXPECT_EQ(tickPixels(2, kColDhcp), 0);     // empty
  EXPECT_EQ(tickPixels(0, kColReboot), 21);  // reboot set
  EXPECT_EQ(tickPixels(1, kColReboot), 0);
  // The box has its sunken edge; the cell around it is white.
  const QRect cell = Cell(1, kColDhcp);
  // The pixel at the box's left edge is not white; one pixel in from the cell's right edge is
  // white.
  EXPECT_NE(image.pixel(cell.left() + 3, cell.top() + 5), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(cell.right() - 1, cell.top() + 5), qRgb(255, 255, 255));
}

TEST_F(PaintTest, HeaderToggleRepaintsTheChecks) {
  // The first DHCP header click of a grid writes "0" to every row, so row 0's tick must vanish:
  // the cell then holds no pure black pixel at all.
  grid->OnColumnClick(kColDhcp);
  const QImage image = Shot();
  const QRect cell = Cell(0, kColDhcp);
  EXPECT_EQ(CountColour(image, cell, qRgb(0, 0, 0)), 0);
}

// --- Header clicks -------------------------------------------------------------

std::vector<std::string> Macs(gxListCtrl* grid) {
  // Reads each row's record, so after a sort the vector shows the records in display order.
  std::vector<std::string> macs;
  for (int row = 0; row < grid->GetItemCount(); ++row) macs.push_back(grid->GetItemData(row)->mac);
  return macs;
}

// Reads the displayed text, not the record, so it checks what the view shows.
std::vector<std::string> Ips(gxListCtrl* grid) {
  std::vector<std::string> ips;
  for (int row = 0; row < grid->GetItemCount(); ++row) {
    ips.push_back(grid->GetItemText(row, kColIp).toStdString());
  }
  return ips;
}

TEST_F(ViewTest, DhcpAndRebootHeadersSwitchAllRowsOffThenOn) {
  struct Case {
    int column;
  };
  for (int column : {kColDhcp, kColReboot}) {
    SCOPED_TRACE(column);
    // Resetting the flag shows that the header click itself marks every row as modified.
    for (int row = 0; row < 4; ++row) Record(row).modified = 0;
    // dhcp is a string and reboot a number, so the number is turned to text and both compare
    // against "1" and "0".
    auto value = [&](int row) { return column == kColDhcp ? Record(row).dhcp : std::to_string(Record(row).reboot); };
    // The flag holds what the next click writes: 0 writes "0" and turns the flag to ~0; nonzero
    // writes "1" and turns it back to 0. Two clicks therefore end where they began.
    const int before = column == kColDhcp ? grid->m_nDhcpAll : grid->m_nRebootAll;
    grid->OnColumnClick(column);
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(value(row), before ? "1" : "0");
      EXPECT_EQ(Record(row).modified, 1);
    }
    grid->OnColumnClick(column);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(value(row), before ? "0" : "1");
  }
  EXPECT_EQ(grid->m_nDhcpAll, 0);
  EXPECT_EQ(grid->m_nRebootAll, 0);
}

TEST_F(ViewTest, FirstDhcpClickOfAGridSwitchesOff) {
  grid->OnColumnClick(kColDhcp);
  EXPECT_EQ(Record(0).dhcp, "0");
  EXPECT_EQ(Record(3).dhcp, "0");
  // ~0 is every bit set, the flag value that makes the next click write "1".
  EXPECT_EQ(grid->m_nDhcpAll, ~0);
}

TEST_F(ViewTest, HeaderClicksSortAscendingThenDescending) {
  // A click on a new column starts ascending, so clicking MAC first leaves IP fresh for its own
  // first click.
  grid->OnColumnClick(kColMac);  // another column first: IP then starts ascending
  EXPECT_TRUE(grid->Model()->SortAscending());
  grid->OnColumnClick(kColIp);
  EXPECT_EQ(Ips(grid), (std::vector<std::string>{"10.0.0.10", "10.0.0.2", "10.0.0.200", "10.0.0.9"}));
  EXPECT_TRUE(grid->Model()->SortAscending());
  grid->OnColumnClick(kColIp);
  EXPECT_EQ(Ips(grid), (std::vector<std::string>{"10.0.0.9", "10.0.0.200", "10.0.0.2", "10.0.0.10"}));
  EXPECT_FALSE(grid->Model()->SortAscending());
  // Moving to another column starts ascending again, whatever direction IP had.
  grid->OnColumnClick(kColMac);
  EXPECT_TRUE(grid->Model()->SortAscending());
  EXPECT_EQ(Macs(grid).front(), "00:40:96:00:00:01");
}

TEST_F(ViewTest, CheckHeaderClicksLeaveTheSortDirectionAlone) {
  // MAC and then IP give IP ascending. The two toggle headers in between do not count as sort
  // clicks, so the second IP click flips to descending.
  grid->OnColumnClick(kColMac);
  grid->OnColumnClick(kColIp);
  grid->OnColumnClick(kColDhcp);
  grid->OnColumnClick(kColReboot);
  grid->OnColumnClick(kColIp);
  EXPECT_FALSE(grid->Model()->SortAscending());
  EXPECT_EQ(grid->Model()->SortColumn(), kColIp);
  EXPECT_EQ(Ips(grid).front(), "10.0.0.9");
}

TEST_F(ViewTest, SortByTypeAndNameAndColumnsThatCompareEqual) {
  grid->OnColumnClick(kColMac);
  // The type sort must be stable: the two 'S' rows keep the order the MAC sort gave them.
  grid->OnColumnClick(kColType);  // 'A' < 'R' < 'S', the two 'S' rows keep their order
  EXPECT_EQ(Macs(grid), (std::vector<std::string>{"00:40:96:00:00:01", "00:40:96:00:00:03", "00:40:96:00:00:02",
                                                  "00:40:96:00:00:04"}));
  grid->OnColumnClick(kColDevName);  // Gate, Hall, Roof, Yard
  EXPECT_EQ(grid->GetItemText(0, kColDevName), "Gate");
  EXPECT_EQ(grid->GetItemText(3, kColDevName), "Yard");
  const auto before = Macs(grid);
  // These columns leave the rows exactly as the name sort left them.
  for (int column : {kColMask, kColGateway, kColSsid, kColChannel}) {
    grid->OnColumnClick(column);
    EXPECT_EQ(Macs(grid), before) << column;
  }
}

TEST_F(ViewTest, SortIgnoresLetterCase) {
  // Comparison ignores case, so "Alpha" and "ALPHA" tie and keep their MAC order (02 before 03),
  // followed by "beta" (01) and "Gamma" (04).
  Record(0).devName = "beta";
  Record(1).devName = "Alpha";
  Record(2).devName = "ALPHA";
  Record(3).devName = "Gamma";
  grid->OnColumnClick(kColMac);
  grid->OnColumnClick(kColDevName);
  EXPECT_EQ(Macs(grid), (std::vector<std::string>{"00:40:96:00:00:02", "00:40:96:00:00:03", "00:40:96:00:00:01",
                                                  "00:40:96:00:00:04"}));
}

TEST_F(ViewTest, SelectionAndRecordsFollowTheSortedRows) {
  grid->SetItemSelected(0, true);  // 10.0.0.9
  grid->OnColumnClick(kColMac);
  grid->OnColumnClick(kColIp);
  const int row = 3;
  EXPECT_EQ(grid->GetItemText(row, kColIp), "10.0.0.9");
  EXPECT_EQ(grid->GetItemData(row)->ip, "10.0.0.9");
  EXPECT_TRUE(grid->GetItemSelected(row));
  EXPECT_EQ(grid->GetNextSelectedItem(-1), row);
  EXPECT_EQ(grid->GetNextSelectedItem(row), -1);
}

TEST_F(ViewTest, RowsWithoutRecordStayBelowInEitherDirection) {
  // A row made from text alone has no record, and GetItemData returns nullptr for it.
  grid->InsertItem(0, QStringLiteral("saved"));
  grid->OnColumnClick(kColMac);
  grid->OnColumnClick(kColIp);
  // The row without a record stays at index 4, the bottom, in ascending order, in descending order
  // and after a toggle.
  EXPECT_EQ(grid->GetItemData(4), nullptr);
  grid->OnColumnClick(kColIp);
  EXPECT_EQ(grid->GetItemData(4), nullptr);
  EXPECT_EQ(grid->GetItemText(4, kColType), "saved");
  grid->OnColumnClick(kColDhcp);  // toggles skip it
  EXPECT_EQ(grid->GetItemData(4), nullptr);
}

TEST_F(ViewTest, ClickingTheHeaderSorts) {
  grid->OnColumnClick(kColMac);
  QHeaderView* header = grid->horizontalHeader();
  const QPoint ip(header->sectionViewportPosition(kColIp) + 10, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ip);
  EXPECT_EQ(grid->Model()->SortColumn(), kColIp);
  EXPECT_EQ(Ips(grid).front(), "10.0.0.10");
}

// --- Sort indicator ------------------------------------------------------------

class SortIndicatorTest : public GridFixture {
 protected:
  void ClickHeader(int column) {
    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  }
  // QHeaderView reports -1 when no section shows a sort indicator.
  int Indicator() const { return grid->horizontalHeader()->sortIndicatorSection(); }
};

TEST_F(SortIndicatorTest, ShowsOnlyOnColumnsThatOrderTheRows) {
  EXPECT_EQ(Indicator(), -1) << "nothing sorted yet";
  for (int column = 0; column < kColumnCount; ++column) {
    SCOPED_TRACE(column);
    // Each round first sorts by IP, so every column starts from the same indicator state.
    ClickHeader(kColIp);
    ASSERT_EQ(Indicator(), kColIp);
    ClickHeader(column);
    // Three outcomes: a sorting column takes the indicator, a check toggle keeps IP's, and any
    // other column clears it.
    if (gxGridModel::Sorts(column)) {
      EXPECT_EQ(Indicator(), column);
    } else if (column == kColDhcp || column == kColReboot) {
      EXPECT_EQ(Indicator(), kColIp) << "a toggle leaves the order as it was";
    } else {
      EXPECT_EQ(Indicator(), -1) << "a column that orders nothing shows no indicator";
    }
  }
}

TEST_F(SortIndicatorTest, GoesWhenRowsComeInTheOrderTheirDevicesAnswer) {
  ClickHeader(kColIp);
  ASSERT_EQ(Indicator(), kColIp);
  // A Refresh: the rows go, and come back as their devices answer.
  std::vector<CAPinfo*> records;
  for (int row = 0; row < grid->GetItemCount(); ++row) records.push_back(grid->GetItemData(row));
  // Deleting all rows clears the indicator, and appending the same records back does not bring it
  // back.
  grid->DeleteAllItems();
  EXPECT_EQ(Indicator(), -1);
  for (CAPinfo* record : records) grid->InsertItem(grid->GetItemCount(), 0, record);
  EXPECT_EQ(Indicator(), -1);
  ClickHeader(kColDevName);
  EXPECT_EQ(Indicator(), kColDevName);
  // A device that answers late gets a row below the sorted ones.
  AddRow('S', "00:40:96:00:00:05");
  EXPECT_EQ(Indicator(), -1);
}

TEST_F(SortIndicatorTest, TheSortedHeaderShowsItsTextWhole) {
  QHeaderView* header = grid->horizontalHeader();
  // The desktop's font, and a large one: the style's room for the indicator
  // grows with the header's height.
  for (const qreal scale : {1.0, 2.0}) {
    // Scale 2.0 doubles the header font, which makes the header taller and so the style's
    // indicator room wider.
    QFont font = grid->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    header->setFont(font);
    Settle();
    for (int column : {kColType, kColMac, kColIp, kColDevName}) {
      SCOPED_TRACE(::testing::Message() << "scale " << scale << ", column " << column);
      // Resetting to the configured width measures the column as it is normally laid out, not as a
      // previous round left it.
      grid->setColumnWidth(column, kColumns[column].width);
      ClickHeader(column);
      ASSERT_EQ(Indicator(), column);
      Settle();
      // The text as drawn in the sorted column's own width, and in a much
      // wider one: an elided or clipped text differs. (The indicator lies
      // right of the text.)
      const int width = header->sectionSize(column);
      // The text's right edge is the style's header margin plus the drawn width of the header
      // label. The assertion requires that edge to fit inside the section.
      const int textRight = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                            header->fontMetrics().horizontalAdvance(
                                grid->Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
      ASSERT_LT(textRight, width);
      auto textArea = [&] {
        return header->grab(QRect(header->sectionViewportPosition(column), 0, textRight, header->height())).toImage();
      };
      const QImage fitted = textArea();
      // Widening by 200 pixels leaves room for everything. If the text was elided or clipped at
      // the normal width, the two grabs differ.
      grid->setColumnWidth(column, width + 200);
      Settle();
      EXPECT_EQ(fitted, textArea());
    }
  }
}

// --- Tool tips -------------------------------------------------------------------

TEST_F(ViewTest, ToolTipShowsTheCellText) {
  struct Case {
    int row;
    int column;
    const char* text;
  };
  for (const Case& c : {Case{0, kColMac, "00:40:96:00:00:01"}, Case{1, kColIp, "10.0.0.10"},
                        Case{3, kColDevName, "Gate"}, Case{2, kColChannel, "Auto"}}) {
    QRect cell;
    const int id = grid->OnToolHitTest(CellCenter(c.row, c.column), &cell);
    // The tool id is row × 1024 + column + 1; for row 1 it is 1024 + kColIp + 1. The +1 keeps
    // every cell's id above 0, and id 0 has empty text.
    EXPECT_EQ(id, c.row * 1024 + c.column + 1);
    // The hit test also reports the cell's visual rectangle through its out parameter.
    EXPECT_EQ(cell, grid->visualRect(grid->Model()->index(c.row, c.column)));
    EXPECT_EQ(grid->ToolTipText(id), c.text);
  }
  EXPECT_TRUE(grid->ToolTipText(0).isEmpty());
}

TEST_F(ViewTest, NoToolOutsideTheCells) {
  const QRect last = grid->visualRect(grid->Model()->index(3, kColReboot));
  // Points below the last row or right of the last column give -1, and a null rectangle pointer is
  // accepted.
  EXPECT_EQ(grid->OnToolHitTest(QPoint(20, last.bottom() + 10), nullptr), -1);
  EXPECT_EQ(grid->OnToolHitTest(QPoint(last.right() + 10, last.center().y()), nullptr), -1);
}

TEST_F(ViewTest, HoveringShowsTheToolTip) {
  const QPoint at = CellCenter(1, kColDevName);
  // A real ToolTip help event goes to the viewport, the widget the grid's cells live in.
  QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), "Hall");
  const QPoint outside(20, grid->viewport()->height() - 3);
  QHelpEvent away(QEvent::ToolTip, outside, grid->viewport()->mapToGlobal(outside));
  QApplication::sendEvent(grid->viewport(), &away);
  // With no tool under the point, the event is left unaccepted.
  EXPECT_FALSE(away.isAccepted());  // no tool there
}

TEST_F(ViewTest, BorderBetweenColumnsBelongsToTheLeftOne) {
  // The x of the Mask column's left edge still belongs to the IP column on its left; one pixel
  // further right belongs to Mask. Both points are on row 1.
  const int border = grid->columnViewportPosition(kColMask);
  int column = -1;
  EXPECT_EQ(grid->CellFromPoint(QPoint(border, CellCenter(1, kColMask).y()), &column), 1);
  EXPECT_EQ(column, kColIp);
  EXPECT_EQ(grid->CellFromPoint(QPoint(border + 1, CellCenter(1, kColMask).y()), &column), 1);
  EXPECT_EQ(column, kColMask);
}

// --- Context menu --------------------------------------------------------------------

TEST_F(ViewTest, ContextMenuOpensAtTheMouseOrBesideTheCorner) {
  const QPoint mouse(200, 60);
  QContextMenuEvent byMouse(QContextMenuEvent::Mouse, mouse, grid->mapToGlobal(mouse));
  // A mouse event opens the menu at the mouse; a keyboard event opens it at the grid's global
  // origin moved by (5,5).
  EXPECT_EQ(grid->ContextMenuPosition(&byMouse), grid->mapToGlobal(mouse));
  QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint()));
  EXPECT_EQ(grid->ContextMenuPosition(&byKey), grid->mapToGlobal(QPoint(5, 5)));
}

TEST_F(ViewTest, ContextMenuEntriesIssueTheirCommands) {
  QSignalSpy ping(grid, &gxListCtrl::PingRequested);
  QSignalSpy selectAll(grid, &gxListCtrl::SelectAllRequested);
  struct Case {
    const char* entry;
    QSignalSpy* spy;
  };
  for (const Case& c : {Case{"Ping", &ping}, Case{"Select All", &selectAll}}) {
    QStringList entries;
    // The menu runs its own loop inside sendEvent below. This zero-delay timer fires within that
    // loop, records the entries with "-" for separators, and triggers the wanted entry with
    // Return. If the entry is missing, it closes the menu so sendEvent returns.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
      }
      for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String(c.entry)) {
          menu->setActiveAction(action);
          QTest::keyClick(menu, Qt::Key_Return);
          return;
        }
      }
      menu->close();
    });
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint()));
    QApplication::sendEvent(grid, &byKey);
    EXPECT_EQ(entries, (QStringList{"Ping", "-", "Select All"}));
    EXPECT_EQ(c.spy->count(), 1) << c.entry;
  }
  // After both rounds each spy holds exactly one signal, so each entry emits only its own command.
  EXPECT_EQ(ping.count(), 1);
  EXPECT_EQ(selectAll.count(), 1);
}

// --- Operations of the view -----------------------------------------------------------

TEST_F(ViewTest, SelectionOperations) {
  grid->SelectAll();
  for (int row = 0; row < 4; ++row) EXPECT_TRUE(grid->GetItemSelected(row));
  grid->SetItemSelected(2, false);
  EXPECT_FALSE(grid->GetItemSelected(2));
  // Searching after row 1 skips the deselected row 2 and finds 3.
  EXPECT_EQ(grid->GetNextSelectedItem(1), 3);
  grid->setFocus();
  grid->m_nCurRow = 3;
  // Escape deselects only the row in m_nCurRow, and row 0 stays selected.
  QTest::keyClick(grid, Qt::Key_Escape);  // clears the current row's selection
  EXPECT_FALSE(grid->GetItemSelected(3));
  EXPECT_TRUE(grid->GetItemSelected(0));
}

TEST_F(ViewTest, ItemOperations) {
  EXPECT_EQ(grid->GetItemCount(), 4);
  EXPECT_EQ(grid->GetItemImage(0), 0);
  EXPECT_TRUE(grid->SetItemImage(0, 2));
  EXPECT_EQ(grid->GetItemImage(0), 2);
  // The fixture has rows 0 to 3, so row 4 and column kColumnCount are both out of range and return
  // false.
  EXPECT_FALSE(grid->SetItemText(4, kColMac, QStringLiteral("x")));
  EXPECT_FALSE(grid->SetItemText(0, kColumnCount, QStringLiteral("x")));
  EXPECT_EQ(grid->GetItemData(4), nullptr);
  // Inserting in the middle moves the rows below.
  const int at = grid->InsertItem(1, 1, &list.GetAt(3));
  EXPECT_EQ(at, 1);
  EXPECT_EQ(grid->GetItemData(2), &list.GetAt(1));
  grid->DeleteAllItems();
  EXPECT_EQ(grid->GetItemCount(), 0);
}

TEST_F(ViewTest, EnsureVisibleScrollsToARowFarDown) {
  for (int i = 0; i < 200; ++i) AddRow('R', "00:40:96:00:02:" + std::to_string(i));
  const int row = grid->GetItemCount() - 1;
  // The row must end up wholly inside the viewport. A row past the end returns false.
  ASSERT_TRUE(grid->EnsureVisible(row));
  const int top = grid->rowViewportPosition(row);
  EXPECT_GE(top, 0);
  EXPECT_LE(top + grid->rowHeight(row), grid->viewport()->height());
  EXPECT_FALSE(grid->EnsureVisible(row + 1));
  // Down on the last row wraps to row 0 and brings it back.
  grid->m_nCurRow = row;
  grid->m_nCurCol = kColIp;
  grid->setFocus();
  // Down on the last row wraps to row 0 and scrolls the grid back to its top.
  QTest::keyClick(grid, Qt::Key_Down);
  Settle();
  EXPECT_EQ(grid->m_nCurRow, 0);
  EXPECT_EQ(grid->rowViewportPosition(0), 0);
}

TEST_F(ViewTest, RowImagesAtBothSizes) {
  ASSERT_EQ(grid->LargeImages().size(), 4u);
  ASSERT_EQ(grid->SmallImages().size(), 4u);
  std::vector<QImage> small;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(grid->LargeImages()[i].size(), QSize(32, 32));
    EXPECT_EQ(grid->SmallImages()[i].size(), QSize(16, 16));
    const QImage image = grid->SmallImages()[i].toImage();
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
      // Each 16 × 16 image has 256 pixels, and more than 20 must be fully opaque, so no image is
      // blank.
      for (int x = 0; x < 16; ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    }
    EXPECT_GT(opaque, 20) << i;
    small.push_back(image);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // Every pair of small images differs, so each of the four images is distinct.
    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(small[i], small[j]) << i << " " << j;
  }
}

}  // namespace
}  // namespace tervane::testing

namespace tervane::testing {
namespace {

// --- Keys of the list, focus frame, message boxes ------------------------------

struct ListKeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // The row each key is expected to land on: First and Last are exact; Below and Above only need
  // to move past the neighbouring row.
  enum { First, Last, Below, Above } lands;
};

class ListKeyTest : public GridFixture, public ::testing::WithParamInterface<ListKeyCase> {};

TEST_P(ListKeyTest, MovesTheCurrentRowAndTheSelection) {
  const ListKeyCase& c = GetParam();
  // Forty extra rows give page keys room to move; the narrow window makes the columns scroll
  // sideways.
  for (int i = 0; i < 40; ++i) AddRow('S', "00:40:96:00:01:" + std::to_string(10 + i));
  window->resize(300, 240);  // the columns scroll sideways
  grid->FitToClient(300, 240);
  Settle();
  const int start = 20;
  // Setting the current index on row 20 selects that row too, as the assertion checks.
  grid->setCurrentIndex(grid->Model()->index(start, kColMac));
  ASSERT_TRUE(grid->GetItemSelected(start));
  const int scrolled = grid->horizontalScrollBar()->value();

  QTest::keyClick(grid, static_cast<Qt::Key>(c.key), c.modifiers);
  const int row = grid->currentIndex().row();
  switch (c.lands) {
    case ListKeyCase::First:
      EXPECT_EQ(row, 0);
      break;
    case ListKeyCase::Last:
      EXPECT_EQ(row, grid->GetItemCount() - 1);
      break;
    case ListKeyCase::Below:
      // More than one row away from the start, so a single-step move would fail.
      EXPECT_GT(row, start + 1);
      break;
    case ListKeyCase::Above:
      EXPECT_LT(row, start - 1);
      break;
  }
  EXPECT_EQ(grid->GetNextSelectedItem(-1), row) << "the selection follows";
  EXPECT_EQ(grid->GetNextSelectedItem(row), -1) << "and only that row";
  // A key that moves rows must leave the horizontal scroll position unchanged.
  EXPECT_EQ(grid->horizontalScrollBar()->value(), scrolled) << "no sideways scrolling";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ListKeyTest,
    ::testing::Values(ListKeyCase{"Home", Qt::Key_Home, Qt::NoModifier, ListKeyCase::First},
                      ListKeyCase{"End", Qt::Key_End, Qt::NoModifier, ListKeyCase::Last},
                      ListKeyCase{"CtrlHome", Qt::Key_Home, Qt::ControlModifier, ListKeyCase::First},
                      ListKeyCase{"CtrlEnd", Qt::Key_End, Qt::ControlModifier, ListKeyCase::Last},
                      ListKeyCase{"PageDown", Qt::Key_PageDown, Qt::NoModifier, ListKeyCase::Below},
                      ListKeyCase{"PageUp", Qt::Key_PageUp, Qt::NoModifier, ListKeyCase::Above}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, NoFocusFrameOverTheCurrentCell) {
  // Rows read from a file carry their Type text; the frame must not show there either.
  grid->InsertItem(4, QStringLiteral("S"));
  grid->clearSelection();
  grid->setFocus();
  Settle();
  auto cellShot = [this](int row) {
    const QRect cell = grid->visualRect(grid->Model()->index(row, kColType));
    return grid->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
  };
  for (int row : {0, 4}) {
    SCOPED_TRACE(row);
    // NoUpdate makes the cell current without selecting it. The two grabs differ only in whether
    // this cell is current, so equal images mean no focus frame was painted.
    grid->selectionModel()->setCurrentIndex(grid->Model()->index(row, kColType), QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(grid->hasFocus());
    const QImage current = cellShot(row);
    grid->selectionModel()->setCurrentIndex(grid->Model()->index(row == 0 ? 4 : 0, kColMac),
                                            QItemSelectionModel::NoUpdate);
    EXPECT_EQ(current, cellShot(row));
  }
}

TEST_F(ViewTest, MessageBoxIsAWarningWithOkOnly) {
  // The real box this time, closed by its OK button once it shows.
  MessageBoxHandler collecting = SetMessageBoxHandler({});
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::WindowFlags flags;
  QString text;
  QTimer poll;
  // TypeInto blocks while the modal box is open. The 20 ms poll reads the box's properties and
  // clicks OK, which lets TypeInto return.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    icon = box->icon();
    buttons = box->standardButtons();
    flags = box->windowFlags();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(20);
  // A last part of 300 draws the warning.
  TypeInto(0, kColIp, QStringLiteral("10.0.0.300"));
  poll.stop();
  SetMessageBoxHandler(collecting);
  EXPECT_EQ(text, QStringLiteral("The address not valid"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The flags carry no minimize or maximize hint, and CustomizeWindowHint is set.
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "only the buttons asked for";
}

}  // namespace
}  // namespace tervane::testing
