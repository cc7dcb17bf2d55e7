// The floor for the window's CPU benchmark: a bare Qt 6 list that shows a command's output lines.
// Usage: bench_list_window COMMAND [ARGUMENT...]
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QStringList>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  if (arguments.isEmpty()) return 2;

  QListWidget list;
  list.setWindowTitle(QStringLiteral("List floor"));
  list.resize(480, 480);
  list.show();

  // Whole lines only, each the moment it arrives, without its line end; blank lines are left out.
  QProcess command;
  QByteArray pending;
  QObject::connect(&command, &QProcess::readyReadStandardOutput, &list, [&] {
    pending += command.readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      QByteArray line = pending.left(end);
      while (line.endsWith('\r')) line.chop(1);
      if (!line.isEmpty()) list.addItem(QString::fromLocal8Bit(line));
    }
  });
  command.start(arguments.first(), arguments.mid(1));
  return application.exec();
}
