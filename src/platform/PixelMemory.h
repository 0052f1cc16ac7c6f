#pragma once
// Pixel memory taken straight from the system. A page of memory first
// written to costs a fault of its own, and a camera's picture spans hundreds
// of them: written into page by page, their faults cost many times the work
// done in the picture (on a virtual machine, a hundred times more than
// mapping them in one go).
#include <QImage>
#include <QSize>

// ASize bytes with every page mapped at once (content undefined); nullptr
// when the system has no memory to give.
uchar* MapPixels(qsizetype ASize);
void UnmapPixels(uchar* AData, qsizetype ASize);

// A picture of ASize in AFormat (pixels undefined, rows laid out as QImage
// lays out its own) for one that is written once as it is made and then
// kept: a large one lies on the system's large pages, one fault for each
// 2 MB in place of one for each 4 kB, and goes back to the system with its
// last copy. A small one, or one the system cannot map, comes from the heap
// as any QImage. Null when there is no memory for it.
QImage NewLargePicture(const QSize& ASize, QImage::Format AFormat);
