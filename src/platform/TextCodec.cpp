/*
 * Turns file bytes into text and back. Decode walks the bytes once and asks utf8SequenceLength at
 * each position whether a well-formed UTF-8 sequence starts there. Each such sequence is decoded
 * as UTF-8, and every other byte is read on its own as Windows-1252, so one file may mix both.
 * Encode always writes UTF-8.
 */
#include "platform/TextCodec.h"

namespace textcodec {

// Windows-1252 0x80..0x9F; the other high bytes equal Latin-1.
static const char16_t kCp1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the sequence's length (1 to 4), or 0 when the lead byte cannot start one, the sequence
// runs past `left`, a continuation byte lacks the 10xxxxxx form, or the code point is overlong,
// above U+10FFFF or a surrogate. Example: C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9, which is at
// least 0x80, so 2; C0 80 gives cp 0, which is overlong, so 0.
static int utf8SequenceLength(const unsigned char* p, int left) {
  const unsigned char c = p[0];
  int n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  if (n > left) return 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

QString Decode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const int size = bytes.size();
  int i = 0;
  // Skip a byte-order mark.
  if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
  while (i < size) {
    // A lone Latin-1 accent such as E9 followed by ASCII fails the continuation check and so falls
    // through to the single-byte branch.
    const int n = utf8SequenceLength(p + i, size - i);
    if (n == 1) {
      out += QChar(p[i]);
      i += 1;
    } else if (n > 1) {
      // The n bytes are already validated, so this yields exactly one code point, which takes two
      // UTF-16 units above U+FFFF.
      out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), n);
      i += n;
    } else {
      const unsigned char c = p[i];
      // Only 0x80..0x9F go through the table, at index c - 0x80; bytes 0xA0..0xFF become the code
      // point of the same value.
      out += (c >= 0x80 && c <= 0x9F) ? QChar(kCp1252[c - 0x80]) : QChar(c);
      i += 1;
    }
  }
  return out;
}

QByteArray Encode(const QString& text) { return text.toUtf8(); }

}  // namespace textcodec
