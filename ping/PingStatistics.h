#pragma once
// The figures of one run, shown as one line when the run ends.

#include <cstdint>
#include <string>

namespace tervane {

class PingStatistics {
 public:
  void AddReply(std::uint32_t milliseconds);
  void AddLost() { ++m_sent; }
  // A request answered by an error (Destination Unreachable): lost, and
  // counted among the errors as well.
  void AddError() {
    ++m_sent;
    ++m_errors;
  }

  std::uint32_t sent() const { return m_sent; }
  std::uint32_t received() const { return m_received; }
  std::uint32_t errors() const { return m_errors; }

  // "Sent = 5, Received = 4, Lost = 1 (20% loss), Minimum = 0ms,
  // Maximum = 3ms, Average = 1ms"; "Errors = n" after the received count
  // only when there were errors, the times only when something came back.
  // The loss and the average are rounded down.
  std::string Text() const;

 private:
  std::uint32_t m_sent = 0;
  std::uint32_t m_received = 0;
  std::uint32_t m_errors = 0;
  std::uint32_t m_min = 0;
  std::uint32_t m_max = 0;
  std::uint64_t m_sum = 0;
};

}  // namespace tervane
