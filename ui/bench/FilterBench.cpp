// A keystroke in the grid's filter box over 50,000 rows, against the same
// keystroke into the box with no filter behind it (the line edit's own work
// and the grid's repaint), in the same run; and a sort by IP with and without
// a filter hiding most rows. Offscreen, no socket.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <cstdio>
#include <deque>
#include <vector>

#include "CAPinfo.h"
#include "CFilterBox.h"
#include "DeviceColumns.h"
#include "gxListCtrl.h"

using namespace tervane;

namespace {

constexpr int kRows = 50000;

std::deque<CAPinfo> MakeRecords() {
  std::deque<CAPinfo> records;
  const char* names[] = {"Lobby", "Store", "Yard", "Hall", "Office", "Cellar"};
  for (int i = 0; i < kRows; ++i) {
    CAPinfo& r = records.emplace_back();
    char text[64];
    std::snprintf(text, sizeof text, "02:00:5E:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
    r.SetMac(text);
    std::snprintf(text, sizeof text, "10.%d.%d.%d", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
    r.SetIp(text);
    r.SetMask("255.255.0.0");
    r.SetGateway("10.0.0.1");
    r.SetDevName(std::string(names[i % 6]) + " " + std::to_string(i));
    r.SetSsid(i % 3 ? "office" : "guest");
    r.SetChannel(std::to_string(i % 12));
    r.SetDhcp(i % 2 ? "1" : "0");
    r.SetType("ASR"[i % 3]);
    r.reported = r.Values();
  }
  return records;
}

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// One key into the box and everything the window does for it until it is painted.
double Keystroke(QLineEdit* edit, gxListCtrl& grid, Qt::Key key, const QString& text) {
  QElapsedTimer t;
  t.start();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(edit, &press);
  QApplication::sendEvent(edit, &release);
  QApplication::processEvents();
  grid.viewport()->repaint();
  return Ms(t);
}

struct Typing {
  const char* label;  // the box's text after the key
  Qt::Key key;
  const char* text;  // what the key types
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::deque<CAPinfo> records = MakeRecords();

  gxListCtrl grid;
  grid.InsertDeviceColumns();
  grid.resize(1100, 700);
  std::vector<gxGridModel::DeviceRow> rows;
  for (CAPinfo& r : records) rows.push_back({r.type == 'A' ? 0 : 1, &r});
  grid.Model()->InsertRows(0, rows);
  grid.show();
  QApplication::processEvents();

  // Two boxes: one drives the filter, the other nothing (the baseline).
  CFilterBox filtering, bare;
  QObject::connect(&filtering, &CFilterBox::textChanged, grid.Filter(), &gxRowFilter::SetText);
  filtering.show();
  bare.show();
  QApplication::processEvents();

  // "lobby 1" then back out of it: the first key builds each row's line.
  const Typing typing[] = {{"l", Qt::Key_L, "l"},
                           {"lo", Qt::Key_O, "o"},
                           {"lob", Qt::Key_B, "b"},
                           {"lobb", Qt::Key_B, "b"},
                           {"lobby", Qt::Key_Y, "y"},
                           {"lobby ", Qt::Key_Space, " "},
                           {"lobby 1", Qt::Key_1, "1"},
                           {"lobby ", Qt::Key_Backspace, ""},
                           {"lobby", Qt::Key_Backspace, ""},
                           {"lobb", Qt::Key_Backspace, ""},
                           {"lob", Qt::Key_Backspace, ""},
                           {"lo", Qt::Key_Backspace, ""},
                           {"l", Qt::Key_Backspace, ""},
                           {"", Qt::Key_Backspace, ""}};
  double worst = 0, worstBare = 0, sum = 0, sumBare = 0;
  std::printf("filter over %d rows, one keystroke each (ms, with the filter / without):\n", kRows);
  for (const Typing& k : typing) {
    const double withFilter = Keystroke(filtering.edit(), grid, k.key, QString::fromLatin1(k.text));
    const double without = Keystroke(bare.edit(), grid, k.key, QString::fromLatin1(k.text));
    std::printf("  %-9s %7.2f  %6.2f   %6d of %d shown\n", (std::string("\"") + k.label + "\"").c_str(), withFilter,
                without, grid.GetShownCount(), grid.GetItemCount());
    worst = std::max(worst, withFilter);
    worstBare = std::max(worstBare, without);
    sum += withFilter;
    sumBare += without;
  }
  const double n = static_cast<double>(std::size(typing));
  std::printf(
      "keystroke: mean %.2f ms, worst %.2f ms (goal 30 ms); without the filter mean %.2f ms, worst %.2f ms; "
      "ratio of means %.1f\n",
      sum / n, worst, sumBare / n, worstBare, sumBare > 0 ? sum / sumBare : 0.0);

  // The same over rows without a record (known devices not on the network),
  // whose texts the filter keeps a line of.
  {
    gxListCtrl offline;
    offline.InsertDeviceColumns();
    offline.resize(1100, 700);
    std::vector<gxGridModel::OfflineRow> known;
    for (const CAPinfo& r : records) {
      gxGridModel::OfflineRow& o = known.emplace_back();
      o.texts.resize(kColumnCount);
      for (int c = kColMac; c <= kColChannel; ++c)
        o.texts[static_cast<std::size_t>(c)] = QString::fromStdString(CellText(r, c));
      o.note = QStringLiteral("not on the network: last seen 2024-05-01 14:02:31");
    }
    offline.Model()->AppendOfflineRows(std::move(known));
    offline.show();
    CFilterBox box;
    QObject::connect(&box, &CFilterBox::textChanged, offline.Filter(), &gxRowFilter::SetText);
    box.show();
    QApplication::processEvents();
    double first = 0, next = 0;
    first = Keystroke(box.edit(), offline, Qt::Key_L, QStringLiteral("l"));
    next = Keystroke(box.edit(), offline, Qt::Key_O, QStringLiteral("o"));
    const double bareKey = Keystroke(bare.edit(), offline, Qt::Key_L, QStringLiteral("l"));
    std::printf(
        "filter over %d rows not on the network: first keystroke %.2f ms, next %.2f ms; without the filter "
        "%.2f ms\n",
        kRows, first, next, bareKey);
  }

  // A sort by IP, with most rows hidden and with none.
  auto sortTwice = [&] {
    QElapsedTimer t;
    t.start();
    grid.OnColumnClick(kColIp);
    QApplication::processEvents();
    grid.viewport()->repaint();
    return Ms(t);
  };
  const double plain = sortTwice();
  filtering.SetText(QStringLiteral("lobby 1"));
  QApplication::processEvents();
  const int shown = grid.GetShownCount();
  const double filtered = sortTwice();
  std::printf("sort by IP: %.1f ms with no filter, %.1f ms with %d of %d rows shown; ratio %.2f\n", plain, filtered,
              shown, grid.GetItemCount(), plain > 0 ? filtered / plain : 0.0);
  return 0;
}
