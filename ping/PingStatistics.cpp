/*
 * Keeps the counts, extremes and total time of one run, and formats them as the summary line.
 */
#include "PingStatistics.h"

#include <algorithm>

namespace tervane {

void PingStatistics::AddReply(std::uint32_t milliseconds) {
  // The first reply seeds the minimum and maximum, since their zero start would otherwise stay as
  // the minimum.
  if (m_received == 0) {
    m_min = m_max = milliseconds;
  } else {
    m_min = std::min(m_min, milliseconds);
    m_max = std::max(m_max, milliseconds);
  }
  ++m_sent;
  ++m_received;
  m_sum += milliseconds;
}

std::string PingStatistics::Text() const {
  const std::uint32_t lost = m_sent - m_received;
  // Widened to 64 bits so that lost times 100 cannot overflow. For example, 1 lost of 3 sent gives
  // 33.
  const std::uint64_t percent = m_sent == 0 ? 0 : std::uint64_t{lost} * 100 / m_sent;
  std::string text = "Sent = " + std::to_string(m_sent) + ", Received = " + std::to_string(m_received);
  if (m_errors > 0) text += ", Errors = " + std::to_string(m_errors);
  text += ", Lost = " + std::to_string(lost) + " (" + std::to_string(percent) + "% loss)";
  if (m_received > 0) {
    text += ", Minimum = " + std::to_string(m_min) + "ms, Maximum = " + std::to_string(m_max) +
            "ms, Average = " + std::to_string(m_sum / m_received) + "ms";
  }
  return text;
}

}  // namespace tervane
