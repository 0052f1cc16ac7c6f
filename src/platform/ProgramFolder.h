#pragma once
#include <QString>

namespace progfolder {
// The program folder with a trailing "/": $PICTAVO_HOME when set, else the
// folder of the running executable. Never the current folder.
QString Path();
// Full name of the running executable.
QString ExeName();
}  // namespace progfolder
