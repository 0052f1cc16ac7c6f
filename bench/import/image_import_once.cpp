// The program's import of one JPEG file, once, as a whole process that loads
// what the import uses and nothing else (image_import_bench times it beside
// djpeg): the program imports inside a process that has long been running,
// so the libraries of its windows, its database and the bench's own test
// support are no part of what an import costs.
//
//   image_import_once IN OUT THUMB
//   image_import_once --start       starts and ends, doing nothing: what its
//                                   libraries cost before any import
#include <cstdio>
#include <cstring>
#include <exception>

#include "ImportOnce.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--start") == 0) return 0;
  if (argc != 4) {
    std::fprintf(stderr, "usage: image_import_once IN OUT THUMB\n");
    return 2;
  }
  try {
    BenchImportOnce(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  BenchReportPeak();
  return 0;
}
