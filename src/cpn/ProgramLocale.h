#pragma once
// The program's locale lives with the platform, so that the areas below the
// components format dates and sizes the same way; this name still reaches it.
#include "platform/ProgramLocale.h"
