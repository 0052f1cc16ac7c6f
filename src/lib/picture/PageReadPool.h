#pragma once
// The pool a page reads its pictures in.
#include "platform/BackgroundWork.h"

// One thread fewer than the processors, so that one stays free for the
// window building and drawing the page while its pictures are read.
TWorkPool& PageReadPool();
