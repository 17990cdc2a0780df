// What a long host history costs Tolvex: reading the file alone (the baseline), parsing it
// for the hosts kept, and opening the window with it, for histories of 1,000 to 100,000
// entries. Reading costs in proportion to the bytes; the s_per_MB of the other two must stay
// flat as the history grows, and close to the baseline's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <string>

#include "BoundedFile.h"
#include "CTolvexDlg.h"
#include "HostHistory.h"
#include "TempDir.h"

using namespace tervane;

namespace {

// A history file of `entries` hosts, as the old dialog let them grow: each
// host many times over.
std::string WriteHistoryFile(int entries) {
  std::string text = "[MRU]\nEntries=" + std::to_string(entries) + "\n";
  for (int i = 0; i < entries; ++i)
    text += "Host%23" + std::to_string(i) + "=10.9." + std::to_string(i % 200) + "." + std::to_string(i % 7) + "\n";
  const QString path = HistoryFilePath(QStringLiteral("QELT"), QStringLiteral("tolvex"));
  QDir().mkpath(QFileInfo(path).absolutePath());
  testing::WriteBytes(path.toStdString(), text);
  return path.toStdString();
}

void PerMegabyte(benchmark::State& state, const std::string& path) {
  const auto bytes = ReadBoundedFile(path, kHistoryFileCap).bytes.value_or(std::string());
  state.counters["s_per_MB"] =
      benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReadFileOnly(benchmark::State& state) {
  const std::string path = WriteHistoryFile(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadBoundedFile(path, kHistoryFileCap));
  PerMegabyte(state, path);
}

void LoadTheHistory(benchmark::State& state) {
  const std::string path = WriteHistoryFile(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(LoadHistory(QString::fromStdString(path)));
  PerMegabyte(state, path);
}

// Without a host, the window runs nothing: what is timed is its start.
void OpenTheWindow(benchmark::State& state) {
  const std::string path = WriteHistoryFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CTolvexDlg dialog{QString()};
    benchmark::DoNotOptimize(dialog.hostCombo());
  }
  PerMegabyte(state, path);
}

BENCHMARK(ReadFileOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTheHistory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenTheWindow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  testing::TempDir profile("bench");
  ::setenv("XDG_CONFIG_HOME", profile.str().c_str(), 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("QELT"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvex"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
