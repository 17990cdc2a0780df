// Costs of reading and writing settings: the reader over a saved config.xml, a whole load and
// save of one, and the reader over deep nesting, whose time per MB must not grow with the depth.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "CConfig.h"
#include "TempDir.h"
#include "XML_Param_Notify.h"
#include "XmlStream.h"

using namespace tervane;

namespace {

const std::string kSaved =
    "<vireo>\r\n\t<config>\r\n\t\t<user>kerbo</user>\r\n\t\t<password>kerbo</password>\r\n"
    "\t\t<systray>1</systray>\r\n\t</config>\r\n</vireo>\r\n";

void ParseSavedConfig(benchmark::State& state) {
  for (auto _ : state) {
    XML_Param_Notify tree;
    XmlStream stream;
    stream.setNotify(&tree);
    benchmark::DoNotOptimize(stream.parse(kSaved.data(), static_cast<std::int32_t>(kSaved.size())));
  }
}
BENCHMARK(ParseSavedConfig);

void LoadAndSaveConfig(benchmark::State& state) {
  const testing::TempDir dir("bench");
  const std::string file = dir.file("config.xml");
  CConfig(file).Save(file);
  for (auto _ : state) {
    CConfig config(file);
    benchmark::DoNotOptimize(config.Save(file));
  }
}
BENCHMARK(LoadAndSaveConfig)->Unit(benchmark::kMicrosecond);

void ParseDeepNesting(benchmark::State& state) {
  const auto depth = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "<v>1</v>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  for (auto _ : state) {
    XML_Param_Notify tree;
    XmlStream stream;
    stream.setNotify(&tree);
    benchmark::DoNotOptimize(stream.parse(text.data(), static_cast<std::int32_t>(text.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  // Seconds per MB of text: the figure that stays flat when reading is linear.
  state.counters["s_per_MB"] =
      benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ParseDeepNesting)->Arg(100)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
