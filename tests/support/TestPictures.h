#pragma once
// Pictures for the picture tests and benches: a synthetic photograph (grain,
// texture and hard edges, which make JPEG files large and reductions show
// their faults; a flat picture would hide both), JPEG files written with the
// library directly in layouts the program never writes (4:2:2, progressive),
// and the PSNR between two pictures.
#include <QByteArray>
#include <QImage>

// 24-bit (Format_BGR888) picture that compresses and reduces like a camera
// photograph: large soft shapes with sharp outlines, fine texture and
// sensor grain. The same seed gives the same picture.
QImage MakePhotoLike(int AWidth, int AHeight, unsigned ASeed = 1);

// JPEG bytes of AImage with the luminance sampled AHSamp x AVSamp times the
// chroma (2 x 1 is 4:2:2, 2 x 2 is 4:2:0, 1 x 1 is 4:4:4), progressive or
// sequential, Huffman or arithmetic coded.
QByteArray EncodeJpegAs(const QImage& AImage, int AQuality, int AHSamp, int AVSamp, bool AProgressive = false,
                        bool AArithmetic = false);

// Peak signal-to-noise ratio over the three channels, in dB (+inf when
// equal); both pictures must have the same size.
double Psnr(const QImage& A, const QImage& B);
