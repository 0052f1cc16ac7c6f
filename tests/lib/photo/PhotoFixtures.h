#pragma once
// Byte-level builders of TIFF directories and JPEG files for the metadata
// reader tests: every offset is computed here, so a test can also write one
// that points anywhere.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <cstring>

namespace fixtures {

struct Entry {
  quint16 tag = 0;
  quint16 type = 0;
  quint32 count = 0;
  QVector<qint64> ints;  // BYTE, SHORT, LONG and signed; rationals as n, d pairs
  QVector<double> reals;  // FLOAT, DOUBLE
  QByteArray bytes;       // ASCII, UNDEFINED
  int subDir = -1;        // LONG pointer to that directory
  qint64 rawOffset = -1;  // value offset written as it stands
};

inline Entry Make(quint16 tag, quint16 type) {
  Entry e;
  e.tag = tag;
  e.type = type;
  return e;
}
inline Entry Ascii(quint16 tag, const QByteArray& text, bool zero = true) {
  Entry e = Make(tag, 2);
  e.bytes = zero ? text + QByteArray(1, '\0') : text;
  e.count = quint32(e.bytes.size());
  return e;
}
inline Entry Undef(quint16 tag, const QByteArray& bytes) {
  Entry e = Make(tag, 7);
  e.bytes = bytes;
  e.count = quint32(bytes.size());
  return e;
}
inline Entry Ints(quint16 tag, quint16 type, QVector<qint64> v) {
  Entry e = Make(tag, type);
  e.ints = v;
  e.count = quint32(v.size());
  return e;
}
inline Entry Short(quint16 tag, QVector<qint64> v) { return Ints(tag, 3, v); }
inline Entry Long(quint16 tag, QVector<qint64> v) { return Ints(tag, 4, v); }
inline Entry Rational(quint16 tag, qint64 n, qint64 d, quint16 type = 5) {
  Entry e = Make(tag, type);
  e.ints = {n, d};
  e.count = 1;
  return e;
}
inline Entry Real(quint16 tag, quint16 type, double v) {
  Entry e = Make(tag, type);
  e.reals = {v};
  e.count = 1;
  return e;
}
inline Entry Pointer(quint16 tag, int dir) {
  Entry e = Make(tag, 4);
  e.count = 1;
  e.subDir = dir;
  return e;
}

struct Dir {
  QVector<Entry> entries;
  int next = -1;  // directory that follows (the thumbnail directory)
};

class Tiff {
 public:
  explicit Tiff(bool mm) : FMM(mm) {}
  // The TIFF block: header, directories one after another from offset
  // firstDir, then the values that do not fit in an entry.
  QByteArray build(const QVector<Dir>& dirs, quint32 headerOffset = 8, quint32 firstDir = 8) const {
    QVector<quint32> at;
    quint32 pos = firstDir;
    for (const Dir& d : dirs) {
      at << pos;
      pos += 2 + 12 * d.entries.size() + 4;
    }
    QByteArray out(pos, '\0');
    QByteArray area;
    std::memcpy(out.data(), FMM ? "MM" : "II", 2);
    put(out, 2, 42, 2);
    put(out, 4, headerOffset, 4);
    for (int i = 0; i < dirs.size(); ++i) {
      const Dir& d = dirs[i];
      quint32 p = at[i];
      put(out, p, d.entries.size(), 2);
      p += 2;
      for (const Entry& e : d.entries) {
        put(out, p, e.tag, 2);
        put(out, p + 2, e.type, 2);
        put(out, p + 4, e.count, 4);
        QByteArray value = e.subDir >= 0 ? num(at[e.subDir], 4) : encode(e);
        if (e.rawOffset >= 0) {
          put(out, p + 8, quint32(e.rawOffset), 4);
        } else if (value.size() <= 4) {
          out.replace(p + 8, value.size(), value);
        } else {
          put(out, p + 8, pos + area.size(), 4);
          area += value;
          if (area.size() % 2) area += '\0';
        }
        p += 12;
      }
      put(out, p, d.next >= 0 ? at[d.next] : 0, 4);
    }
    return out + area;
  }

  QByteArray num(quint64 v, int size) const {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) {
      const uchar byte = uchar(v >> (8 * i));
      b[FMM ? size - 1 - i : i] = char(byte);
    }
    return b;
  }

 private:
  void put(QByteArray& out, int pos, quint64 v, int size) const { out.replace(pos, size, num(v, size)); }
  QByteArray encode(const Entry& e) const {
    static const int kSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    if (!e.bytes.isEmpty() || e.type == 2 || e.type == 7) return e.bytes;
    QByteArray b;
    if (e.type == 11 || e.type == 12) {
      for (double r : e.reals) {
        if (e.type == 11) {
          const float f = float(r);
          quint32 bits;
          std::memcpy(&bits, &f, 4);
          b += num(bits, 4);
        } else {
          quint64 bits;
          std::memcpy(&bits, &r, 8);
          b += num(bits, 8);
        }
      }
      return b;
    }
    const int size = (e.type == 5 || e.type == 10) ? 4 : kSize[e.type];
    for (qint64 v : e.ints) b += num(quint64(v), size);
    return b;
  }
  bool FMM;
};

// One JPEG section: marker and payload, with the length in front.
inline QByteArray Segment(int marker, const QByteArray& payload) {
  const int len = payload.size() + 2;
  QByteArray s;
  s += char(0xFF);
  s += char(marker);
  s += char(len >> 8);
  s += char(len & 0xFF);
  return s + payload;
}
inline QByteArray App1Exif(const QByteArray& tiff) { return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff); }
inline QByteArray Jfif() { return Segment(0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14)); }
// A JPEG made of the given sections, a start of scan with a few bytes of
// "pixels" and the end marker.
inline QByteArray Jpeg(const QVector<QByteArray>& sections) {
  QByteArray j("\xFF\xD8", 2);
  for (const QByteArray& s : sections) j += s;
  j += Segment(0xDA, QByteArray("\3\1\0\2\021\3\021\0\077\0", 10));
  j += QByteArray("\x12\x34\x56\x78", 4);
  j += QByteArray("\xFF\xD9", 2);
  return j;
}

// A Photoshop 3.0 block holding IPTC data sets (record, number, value).
struct DataSet {
  int record;
  int number;
  QByteArray value;
};
inline QByteArray IptcData(const QVector<DataSet>& sets) {
  QByteArray d;
  for (const DataSet& s : sets) {
    d += char(0x1C);
    d += char(s.record);
    d += char(s.number);
    d += char(s.value.size() >> 8);
    d += char(s.value.size() & 0xFF);
    d += s.value;
  }
  return d;
}
inline QByteArray Photoshop(const QByteArray& iptc) {
  QByteArray b("Photoshop 3.0\0", 14);
  b += "8BIM";
  b += QByteArray("\x04\x04\0\0", 4);
  const int n = iptc.size();
  b += char(n >> 24);
  b += char(n >> 16);
  b += char(n >> 8);
  b += char(n);
  return b + iptc;
}

inline bool WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace fixtures
