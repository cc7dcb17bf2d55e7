// The save dialog of the windows that write a route's documents: CSV or JSON, by type or name.
#pragma once

#include <QString>

#include <optional>

#include "toolkit/toolkit.h"

class QWidget;

namespace toolkit::qt {

// The system's usual dialog, modal over parent, offering CSV and JSON and suggesting
// baseName.csv; none when the user cancelled it. A name typed without an extension takes that
// of the file type chosen.
std::optional<RouteFileChoice> AskRouteFile(QWidget* parent, const QString& title,
                                            const QString& baseName);

}  // namespace toolkit::qt
