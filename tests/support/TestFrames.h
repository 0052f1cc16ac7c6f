#pragma once
// The frames the program ships, installed in a test's program folder with
// the frame chooser's sample picture, and the program's frames list built
// over them; the list is freed when the guard goes.
#include "support/TestEnv.h"

class TShippedFrames {
 public:
  explicit TShippedFrames(TTestEnv& AEnv);
  ~TShippedFrames();
  TShippedFrames(const TShippedFrames&) = delete;
  TShippedFrames& operator=(const TShippedFrames&) = delete;
};
