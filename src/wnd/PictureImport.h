#pragma once
// The picture import as the main window runs it, for the windows that are
// not the main window too: a decoding error explained by the import's error
// table, SETTING.MAX_RESOLUTION (1024 when unset), the reduction above it
// (tip 15), and a page background taken in as a picture.
#include <QImage>
#include <QString>

class QWidget;
class TMovingImage;

void ShowImportError(const QString& AError, const QString& AFileName);
// What the import's error table says of a decoding error (the error itself
// when the table has nothing for it).
QString ImportErrorText(const QString& AError);
// The check a picture file passes before the import takes it: empty when it
// reads whole, else the decoder's error (a JPEG that ends early or is
// damaged, a bitmap that cannot be read).
QString PictureFileDamage(const QString& AFileName);
int ImportMaxResolutionSetting();
void ReduceImportedPicture(TMovingImage* ASender, QImage& AImage);
// A page background goes through the picture import: decoded, reduced and
// stored as JPEG in the images folder, where its file waits for the page row
// that names it. Its new name, or empty once the user was told why not.
QString ImportBackgroundPicture(QWidget* AOwner, const QString& AFileName);
