// Text and Qt's strings: both are UTF-16 code units, so they convert without a character set.
#pragma once

#include <QString>

#include "text/text.h"

namespace toolkit::qt {

inline QString ToQString(text::TextView value) {
  return QString::fromUtf16(value.data(), static_cast<qsizetype>(value.size()));
}

inline text::Text FromQString(const QString& value) { return value.toStdU16String(); }

}  // namespace toolkit::qt
