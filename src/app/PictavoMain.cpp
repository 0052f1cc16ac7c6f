#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/app/StartSteps.h"
#include "platform/QuitSignals.h"
#include "wnd/Startup.h"

int main(int argc, char** argv) {
  TQuitSignals::Hold();
  // The hand-over program that started this one has already looked for a
  // running instance; started on its own (a debugger), the program looks
  // itself before it connects to the display or reads anything it would
  // only need to run.
  const QByteArray quickCheck = qgetenv(PV_QUICK_CHECK_ENV);
  qunsetenv(PV_QUICK_CHECK_ENV);
  if (quickCheck == "queued") {
    SetStartParamsQueued(true);
  } else if (quickCheck != "done") {
    switch (QuickHandOver(std::vector<std::string>(argv + 1, argv + argc))) {
      case TQuickHandOver::HandedOver:
        return 0;
      case TQuickHandOver::Queued:
        SetStartParamsQueued(true);
        break;
      case TQuickHandOver::NotTaken:
        break;
    }
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RunPictavo(app);
  }
  // Everything is saved and closed by now: the album work committed, the
  // catalogue and the thumbnail cache closed, the settings and the log
  // written, the instance guard given up. The process ends here rather than
  // through the libraries' own ends, which would make the user wait for
  // work nobody needs any more: thumbnails still being made for a list that
  // has closed, and the database engine stopping threads of databases it
  // has already closed.
  std::fflush(nullptr);
  _exit(result);
}
