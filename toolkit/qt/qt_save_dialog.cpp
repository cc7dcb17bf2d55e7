// The save dialog of the windows that write a route's documents.
#include "toolkit/qt/qt_save_dialog.h"

#include <QFileDialog>

#include "toolkit/qt/qt_text.h"

namespace toolkit::qt {

// Runs a modal save dialog over the parent and turns its outcome into a path and a file type. The
// chosen filter decides both the suffix for a bare name and the type handed to RouteFileTypeOf
// along with the path; a cancelled dialog, or one with no file selected, gives nullopt.
std::optional<RouteFileChoice> AskRouteFile(QWidget* parent, const QString& title,
                                            const QString& baseName) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName("SaveRouteDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString csv = ToQString(kCsvFileTypeName);
  const QString json = ToQString(kJsonFileTypeName);
  dialog.setNameFilters({csv, json});
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  // The dialog holds one default suffix whatever the filter, so it must follow each switch: with
  // JSON picked, a typed route becomes route.json.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, json](const QString& filter) {
    dialog.setDefaultSuffix(filter == json ? QStringLiteral("json") : QStringLiteral("csv"));
  });
  dialog.selectFile(baseName + QStringLiteral(".csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const RouteFileType chosen =
      dialog.selectedNameFilter() == json ? RouteFileType::Json : RouteFileType::Csv;
  const text::Text path = FromQString(dialog.selectedFiles().first());
  return RouteFileChoice{path, RouteFileTypeOf(path, chosen)};
}

}  // namespace toolkit::qt
