/*
 * Builds ZIP archives by hand, byte by byte and low byte first, so that tests can make layouts a
 * normal archive writer never makes, and spoils finished archives in set ways. rawArchive writes
 * each block as a stored local entry, then a central directory whose entries point at blocks by
 * index, then the end record. damagedArchive returns an empty, foreign or halved copy, or finds a
 * central directory entry by its name and changes bits of its CRC-32.
 */
#include "support/ZipCraft.h"

// Low byte first: 0x1234 is written as 0x34 then 0x12.
void ZipPut16(QByteArray& b, int v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
void ZipPut32(QByteArray& b, quint32 v) {
  ZipPut16(b, int(v & 0xFFFF));
  ZipPut16(b, int(v >> 16));
}
// CRC-32 as ZIP uses it: started at all ones, one bit per step with the reflected polynomial and
// no table, inverted at the end.
static quint32 crcOf(const QByteArray& data) {
  quint32 c = 0xFFFFFFFF;
  for (char ch : data) {
    c ^= quint8(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
  }
  return ~c;
}

QByteArray rawArchive(const QList<QByteArray>& blocks, const QList<TRawEntry>& directory) {
  QByteArray out;
  QList<quint32> offsets;
  for (int i = 0; i < blocks.size(); ++i) {
    offsets << quint32(out.size());
    // The local header carries the name of the first directory entry at it.
    QByteArray name = "block" + QByteArray::number(i);
    for (const TRawEntry& e : directory)
      if (e.block == i) {
        name = e.name;
        break;
      }
    const quint32 crc = crcOf(blocks[i]);
    ZipPut32(out, 0x04034b50);
    ZipPut16(out, 20);
    ZipPut16(out, 0);
    ZipPut16(out, 0);  // stored
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut32(out, crc);
    // A stored entry's compressed and uncompressed sizes are the same, so both fields take the
    // block's size.
    ZipPut32(out, quint32(blocks[i].size()));
    ZipPut32(out, quint32(blocks[i].size()));
    ZipPut16(out, int(name.size()));
    ZipPut16(out, 0);
    out += name + blocks[i];
  }
  const quint32 cdStart = quint32(out.size());
  for (const TRawEntry& e : directory) {
    const QByteArray& data = blocks[e.block];
    const quint32 crc = crcOf(data);
    ZipPut32(out, 0x02014b50);
    ZipPut16(out, 20);
    ZipPut16(out, 20);
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut32(out, crc);
    ZipPut32(out, quint32(data.size()));
    ZipPut32(out, quint32(data.size()));
    ZipPut16(out, int(e.name.size()));
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut16(out, 0);
    ZipPut32(out, 0);
    // The offset of the block's local header; two directory entries naming the same block
    // therefore point at the same bytes.
    ZipPut32(out, offsets[e.block]);
    out += e.name;
  }
  const quint32 cdSize = quint32(out.size()) - cdStart;
  ZipPut32(out, 0x06054b50);
  ZipPut16(out, 0);
  ZipPut16(out, 0);
  // Counts come from the directory, not from the blocks, so a block no entry names stays in the
  // file unlisted.
  ZipPut16(out, int(directory.size()));
  ZipPut16(out, int(directory.size()));
  ZipPut32(out, cdSize);
  ZipPut32(out, cdStart);
  ZipPut16(out, 0);
  return out;
}

QByteArray damagedArchive(const QByteArray& whole, TZipDamage damage, const QByteArray& entry) {
  switch (damage) {
    case zdEmpty:
      return QByteArray();
    case zdNotAnArchive:
      return QByteArray("Holiday notes, not an album package.\r\n").repeated(40);
    case zdCutInHalf:
      return whole.left(whole.size() / 2);
    case zdSpoiltEntry:
      break;
  }
  QByteArray out = whole;
  const QByteArray sig("PK\x01\x02", 4);
  // A match of the signature inside entry data is only compared by name and then passed over; the
  // search continues 4 bytes after each match.
  for (int at = out.indexOf(sig); at >= 0; at = out.indexOf(sig, at + 4)) {
    // The name length is at offset 28 of a central directory entry and the name itself starts at
    // offset 46.
    const int nameLen = quint8(out[at + 28]) | (quint8(out[at + 29]) << 8);
    if (out.mid(at + 46, nameLen) != entry) continue;
    out[at + 16] = char(out[at + 16] ^ 0x5A);  // the entry's CRC-32
    return out;
  }
  // No entry with that name: an empty result, the same as zdEmpty gives.
  return QByteArray();
}
