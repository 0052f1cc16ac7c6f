#pragma once
// Picture frames. A frame is data made by the product's designers: in the
// program's FRAMES folder, a settings file CODE.ini and a frame picture
// CODE.bmp. The picture holds four square corners of CornerRadial pixels,
// a middle piece of each edge that is repeated along the framed picture's
// sides, and one row and one column used as one-pixel filler between the
// pieces. Pixels of the transparent colour let the framed picture show.
//
// One list of every valid frame, gFramesList, is built at start by the splash
// and serves the whole program; frame pictures are read on first use.
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "platform/WinColor.h"

// Sections of a frame settings file.
extern const QString FRAME_INFORMATION_SECTION;  // "INFORMATION"
extern const QString FRAME_SETTING_SECTION;      // "SETTING"
extern const QString FRAME_COLOR_SECTION;        // "COLOR"

class TPictFrameSetting {
 public:
  QString Name;         // the frame code: file name without extension, upper-cased
  QImage Glyph;         // the frame picture (32 bits); null until the frames list loads it
  QString EnglishName;  // [INFORMATION] EnglishName, "???" when missing
  QString FrenchName;   // [INFORMATION] FrenchName, "???" when missing
  int32_t CornerRadial = 0;     // corner size and edge thickness
  int32_t HorizontalWidth = 0;  // repeated piece of the top and bottom edges
  int32_t HorizontalLine = 0;   // filler column of the top and bottom edges
  int32_t VerticalHeight = 0;   // repeated piece of the left and right edges
  int32_t VerticalLine = 0;     // filler row of the left and right edges
  TColor TransparentColor = 0;  // colour value (red in the low byte)
  // Colours a picture takes when the user gives it this frame.
  TColor BorderColor = -1;
  TColor DropColor = -1;
  TColor CaptionTitleColor = -1;
  TColor CaptionValueColor = -1;
  TColor DescriptionColor = -1;
};

// Fills ASettings from the settings file AFileName (Glyph left null) and
// tells whether the frame can be used: its ".bmp" exists beside it (any
// letter case), both names are set, the five sizes are positive, the corner
// is smaller than both filler positions and every [COLOR] value is given.
bool IU_ReadFrameSettings(const QString& AFileName, TPictFrameSetting& ASettings);

// Paints the frame of ASettings (its Glyph loaded) over APicture in place:
// corners as they are, edges of repeated middle pieces centred on each side
// with one-pixel filler lines in the gaps. Pieces are copied without
// smoothing, only where the frame picture is not of the transparent colour,
// and never read outside the frame picture. False, with the picture
// untouched, when it is smaller than two corners in either direction, when
// the settings have no picture or sizes that cannot be drawn.
// APicture may be 24 bits (BGR888/RGB888) or 32 bits; it keeps its format.
bool UI_SetPictureFrame(QImage& APicture, const TPictFrameSetting* ASettings);

// A new picture of ABackground's size and format: AForeground, cut or
// extended from its top-left corner, over ABackground, except where the
// foreground's pixels have exactly the colour AMaskColor.
QImage UI_SetForeground(const QImage& ABackground, const QImage& AForeground, TColor AMaskColor);

class TFramesList {
 public:
  // Loads every frame of the frames folder.
  TFramesList();
  ~TFramesList();
  TFramesList(const TFramesList&) = delete;
  TFramesList& operator=(const TFramesList&) = delete;

  int GetCount() const { return int(FFrameList.size()); }
  int Count() const { return GetCount(); }
  // Display name and code of entry Index; "" for an index outside the list.
  QString GetFrameName(int Index) const;
  QString FrameNames(int Index) const { return GetFrameName(Index); }
  QString GetFrameCode(int Index) const;
  // Position of the frame whose code is ACode upper-cased; -1 when none.
  int GetFrameIndex(const QString& ACode) const;
  // The settings of that frame, its picture read from the frames folder on
  // first use (a missing or unreadable picture throws std::runtime_error);
  // nullptr for an empty or unknown code. The list keeps ownership.
  TPictFrameSetting* GetFrameSetting(const QString& ACode);
  TPictFrameSetting* FrameSetting(const QString& ACode) { return GetFrameSetting(ACode); }

  // Reads the frames folder: every valid frame is listed under its name in
  // the dictionary's language, an invalid one is reported and left out;
  // the list is then sorted by name once.
  void LoadFrames();
  void UnloadFrames();

 private:
  struct TEntry {
    QString DisplayName;
    std::unique_ptr<TPictFrameSetting> Setting;
  };
  std::vector<TEntry> FFrameList;
};

// The program's frames list; freed when the program ends.
extern TFramesList* gFramesList;
// Builds gFramesList when it does not exist yet (the splash calls it).
void EnsureFramesList();
