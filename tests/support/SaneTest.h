#pragma once
// SANE's "test" device through a private configuration folder: a dll.conf
// naming only "test" and a test.conf giving one small colour device.
#include <dlfcn.h>
#include <limits.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

// Points SANE_CONFIG_DIR at the folder (one per process: SANE reads the
// variable once) and writes the two files. Call before the first sane_init.
inline QString UseSaneTestDevice() {
  const QString dir = QDir::tempPath() + QStringLiteral("/pv-sane-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  auto write = [&dir](const char* name, const QByteArray& text) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
  };
  write("dll.conf", "test\n");
  write("test.conf",
        "number_of_devices 1\nmode Color\ndepth 8\nresolution 25.0\ntest-picture \"Color pattern\"\n"
        "br_x 40.0\nbr_y 30.0\n");
  qputenv("SANE_CONFIG_DIR", dir.toUtf8());
  // sane_exit unloads the backend, and the reader thread it cancels at the
  // end of a pass may leave its buffer behind: a leak check at the program's
  // end could then not say whose it was. Kept loaded, the backend is named
  // in such a report.
  if (void* sane = dlopen("libsane.so.1", RTLD_NOW | RTLD_NOLOAD)) {
    char folder[PATH_MAX] = {};
    if (dlinfo(sane, RTLD_DI_ORIGIN, folder) == 0)
      dlopen((QByteArray(folder) + "/sane/libsane-test.so.1").constData(), RTLD_NOW | RTLD_NODELETE);
    dlclose(sane);
  }
  return dir;
}
