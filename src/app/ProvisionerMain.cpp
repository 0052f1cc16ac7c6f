#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::fprintf(stderr, "Usage: Provisioner /PICTAVO [/FRENCH | /ENGLISH]\n");
  return 1;
}
