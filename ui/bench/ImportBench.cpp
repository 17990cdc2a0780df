// File > Import of a device list into the grid: a large file against a small
// one (the baseline of the same run), and a large grid against a small one.
// Each line finds its row through an index of the rows, so the time grows
// with lines plus rows; the figures print the ratios against the baseline.
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "APList.h"
#include "BulkEdits.h"
#include "CAPinfo.h"
#include "DeviceColumns.h"
#include "gxListCtrl.h"

using namespace tervane;

namespace {

double Millis(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::string Mac(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "02:00:5E:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
  return text;
}

// A file of `lines` lines (about 22 bytes each, as the 12 MB of 600,000
// lines that once froze the window): the first name the grid's devices in
// another letter case with a new name, the others devices not in the grid.
std::string WriteFile(const QString& folder, int lines, int rows) {
  const std::string path = (folder + QStringLiteral("/devices-%1.csv").arg(lines)).toStdString();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "mac,name\r\n";
  for (int i = 0; i < lines; ++i) {
    std::string mac = Mac(i < rows ? i : rows + i);
    if (i < rows) {
      for (char& c : mac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    out << mac << ",N" << i % 1000 << "\r\n";
  }
  return path;
}

struct Figures {
  double readMs = 0;
  double applyMs = 0;
  int changed = 0;
  int notFound = 0;
};

Figures Run(int rows, const std::string& path) {
  APList list;
  for (int i = 0; i < rows; ++i) {
    CAPinfo record;
    record.SetMac(Mac(i));
    record.SetIp("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    record.SetMask("255.255.0.0");
    record.SetGateway("10.0.0.1");
    record.SetDevName("Bridge");
    record.SetChannel("6");
    record.SetDhcp("0");
    record.SetType('A');
    list.AddTail(record);
  }
  gxListCtrl grid;
  grid.InsertDeviceColumns();
  int row = 0;
  for (CAPinfo& record : list) {
    grid.InsertItem(row, 0, &record);  // the row shows its record
    ++row;
  }

  Figures f;
  auto start = std::chrono::steady_clock::now();
  std::vector<provisioning::ApplyLine> lines;
  QString error;
  if (!ReadImportFile(QString::fromStdString(path), lines, &error)) {
    std::fprintf(stderr, "import_bench: %s\n", qPrintable(error));
    std::exit(1);
  }
  f.readMs = Millis(start);
  start = std::chrono::steady_clock::now();
  ImportReport report;
  ApplyImportLines(grid, lines, report);
  f.applyMs = Millis(start);
  f.changed = report.rowsChanged;
  f.notFound = report.notFoundCount;
  return f;
}

void Print(const char* what, int lines, int rows, const Figures& f, const Figures* base, int baseLines, int baseRows) {
  std::printf(
      "%-8s %7d lines into %6d rows: read %8.1f ms, match and apply %8.1f ms, total %8.1f ms"
      " (%d rows changed, %d MACs not in the grid)",
      what, lines, rows, f.readMs, f.applyMs, f.readMs + f.applyMs, f.changed, f.notFound);
  if (base != nullptr) {
    const double work = static_cast<double>(lines + rows) / (baseLines + baseRows);
    std::printf("\n         lines + rows x%.0f, time x%.1f", work,
                (f.readMs + f.applyMs) / (base->readMs + base->applyMs));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  constexpr int kSmallGrid = 200;
  constexpr int kLargeGrid = 50000;
  constexpr int kSmallFile = 6000;
  constexpr int kLargeFile = 600000;
  const std::string small = WriteFile(folder.path(), kSmallFile, kSmallGrid);
  const std::string large = WriteFile(folder.path(), kLargeFile, kSmallGrid);

  const Figures base = Run(kSmallGrid, small);
  Print("baseline", kSmallFile, kSmallGrid, base, nullptr, 0, 0);
  Print("file", kLargeFile, kSmallGrid, Run(kSmallGrid, large), &base, kSmallFile, kSmallGrid);
  Print("grid", kSmallFile, kLargeGrid, Run(kLargeGrid, small), &base, kSmallFile, kSmallGrid);
  return 0;
}
