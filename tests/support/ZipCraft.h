#pragma once
// Crafted ZIP archives written byte by byte, for the tests of hostile input.
#include <QByteArray>
#include <QList>

void ZipPut16(QByteArray& b, int v);
void ZipPut32(QByteArray& b, quint32 v);

struct TRawEntry {
  QByteArray name;
  int block;  // the local entry whose bytes this directory entry names
};
// A stored archive: one local entry per data block, and a central directory
// whose entries may point anywhere (two names at one block overlap).
QByteArray rawArchive(const QList<QByteArray>& blocks, const QList<TRawEntry>& directory);

// A whole archive spoilt the ways a file on a disc or a download is: no byte
// left, something else than an archive, the end cut off, or one entry whose
// bytes no longer agree with the checksum its directory entry keeps.
enum TZipDamage { zdEmpty, zdNotAnArchive, zdCutInHalf, zdSpoiltEntry };
QByteArray damagedArchive(const QByteArray& whole, TZipDamage damage, const QByteArray& entry = QByteArray());
