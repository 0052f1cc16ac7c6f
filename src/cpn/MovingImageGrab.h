#pragma once
// Where the pointer takes a side or a corner of the picture control: zones
// that run from the control's edge inwards, over the picture's edge, so that
// a hand need not find the thin border; only the border ring is drawn there.
#include <QRect>
#include <QRegion>
#include <array>

#include "cpn/MovingImageGeometry.h"

namespace movinggeo {

// The thinnest grab zone, in pixels of a 96-dpi screen.
constexpr int MOVING_GRAB_ZONE = 6;

// The grab zone on a screen of that logical resolution. Under device-pixel
// scaling the widget's pixels are already scaled; a larger logical
// resolution (a desktop's font scaling) widens the zone with it.
int GrabZone(double ALogicalDpi);

// The eight zones of a control W x H, indexed by TMovingHandle. On a small
// control they shrink, so that the middle third still moves the picture.
std::array<QRect, MOVING_HANDLE_COUNT> GrabHandles(int W, int H, int AGrab);

// What the zones draw: the 2-pixel ring 1 pixel inside the control's edge.
QRegion BorderRing(int W, int H);

}  // namespace movinggeo
