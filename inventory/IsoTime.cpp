/*
 * Converts between time points and ISO 8601 text through Qt's date and time types, with
 * milliseconds since the epoch as the common form. Formatting writes local time with its offset,
 * to the second. Parsing checks the whole text against a strict pattern, then builds the date,
 * clock time and zone separately and joins them.
 */
#include "IsoTime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace tervane::inventory {

std::string FormatIsoTime(Time t) {
  // Anything finer than a millisecond is dropped here.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
  // Local time in ISO form carries no offset unless it is given one.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

std::optional<Time> ParseIsoTime(const std::string& text) {
  // Qt reads more than ISO 8601 allows (and a time without its date); the
  // form is checked first.
  static const QRegularExpression form(QStringLiteral(
      "^(\\d{4}-\\d{2}-\\d{2})(?:[T ](\\d{2}:\\d{2}(?::\\d{2}(?:[.,]\\d{1,9})?)?)(Z|[+-]\\d{2}:?\\d{2})?)?$"));
  const QRegularExpressionMatch m = form.match(QString::fromStdString(text));
  if (!m.hasMatch()) return std::nullopt;
  const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  QTime time(0, 0);
  if (m.capturedLength(2) > 0) {
    QString clock = m.captured(2);
    clock.replace(QLatin1Char(','), QLatin1Char('.'));
    // Qt reads at most milliseconds.
    if (const auto dot = clock.indexOf(QLatin1Char('.')); dot >= 0) clock.truncate(dot + 4);
    time = QTime::fromString(clock, Qt::ISODate);
    if (!time.isValid()) return std::nullopt;
  }
  QDateTime when;
  const QString zone = m.captured(3);
  if (zone.isEmpty()) {
    // No zone means local time.
    when = QDateTime(date, time);
  } else if (zone == QStringLiteral("Z")) {
    when = QDateTime(date, time, QTimeZone::utc());
  } else {
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    // "+0530" and "+05:30" both give 5 hours 30 minutes, an offset of 19800 seconds.
    const int hours = digits.left(2).toInt(), minutes = digits.mid(2).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int offset = (zone[0] == QLatin1Char('-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    when = QDateTime(date, time, QTimeZone(offset));
  }
  if (!when.isValid()) return std::nullopt;
  return Time(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(when.toMSecsSinceEpoch())));
}

}  // namespace tervane::inventory
