#pragma once
// The pool the pictures wanted next are decoded in, ahead of the user.
#include "platform/BackgroundWork.h"

// At the window's priority: the next picture is the one the user is about
// to wait for.
TWorkPool& PictureAheadPool();
