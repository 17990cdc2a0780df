// The simulator's devices file: any text either gives devices or a message saying why not,
// and each device read gives a reply text that fits a datagram the engine receives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DeviceProtocol.h"
#include "DeviceReply.h"
#include "SimDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto devices = tervane::sim::ParseDeviceList(text, error);
  if (!devices) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const tervane::sim::SimDevice& d : *devices) {
    const std::string reply = d.ReplyText();
    if (reply.empty() || reply.size() > tervane::kReceiveBufferSize) std::abort();
    tervane::ParseDeviceReply(reply);
  }
  return 0;
}
