#pragma once
// The metadata of one picture file as a flat set of named, typed attributes:
// one per EXIF tag ("EXIF-MAKE"), one per IPTC data set ("IPTC-OBJECT-NAME"),
// the derived "CALC-EXPOSURETIME" and "CALC-FNUMBER", and one "ERROR-..."
// attribute per failure. The names are the codes the picture tags are stored
// under.
//
// Typical use:
//   TImageInfo info;
//   info.ReadImageInfo(fileName);            // never raises
//   TImageAttribute* a = nullptr;
//   if (info.FindAttribute("EXIF-MAKE", a)) text = a->GetAsString(0);
// The getters that an attribute's class does not support raise EPhotoError
// (EImageInfoException); callers guard each one.
#include <QList>
#include <QString>
#include <QVector>

#include "lib/photo/dEXIF.h"

enum TEXIFDataType : quint8 {
  edtUnknown = 0,
  edtString = 1,
  edtFractionAsIs = 2,
  edtFractionReduced = 3,
  edtNumber = 4,
  edtDateTime = 5,
  edtCode = 6
};

class TImageAttribute;
// Formats one value of an attribute (value index, prepared format).
using TFormatProc = QString (*)(const TImageAttribute* AAttribute, int AValueIndex, const QString& AFormat);

struct TEXIFFrmtDesc {
  quint16 Tag = 0;
  QString Prefix;  // empty for TIFF, EXIF and GPS tags
  QString Name;
  TEXIFDataType DataType = edtUnknown;
  QString Format;  // number or date picture, often empty
  TFormatProc FormatProc = nullptr;
  bool IsDateTime = false;
};

// The format table: rows 0-249 the TIFF and EXIF tags of the EXIF reader's tag
// table (same tags, same names, same order), row 250 "Unknown", then the GPS
// tags 0x00-0x1E.
int HG_TAG_CNT();
const TEXIFFrmtDesc* HG_DEFAULT_FRMT();
// The first row with that tag number and that name (letter case ignored).
const TEXIFFrmtDesc* FindFormatDesc(int ATag, const QString& AName);

class EImageInfoException : public EPhotoError {
 public:
  explicit EImageInfoException(const QString& AMessage)
      : EPhotoError(QStringLiteral("EImageInfoException"), AMessage) {}
};

class TImageAttribute {
 public:
  TImageAttribute(const QString& ATagName, int ATagID, int AValueCount, const TEXIFFrmtDesc* AFormatDesc);
  virtual ~TImageAttribute() = default;
  TImageAttribute(const TImageAttribute&) = delete;
  TImageAttribute& operator=(const TImageAttribute&) = delete;

  QString Name() const { return fName; }
  int TagId() const { return fTagId; }
  int ValueCount() const { return fValueCount; }
  // The descriptor's type; edtUnknown for IPTC and error attributes.
  TEXIFDataType DataType() const { return fDefaultFormat ? fDefaultFormat->DataType : edtUnknown; }
  const TEXIFFrmtDesc* DefaultFormat() const { return fDefaultFormat; }

  QString AsString(int AIndex) const { return GetAsString(AIndex); }
  double AsFloat(int AIndex) const { return GetAsFloat(AIndex); }
  qint32 AsInteger(int AIndex) const { return GetAsInteger(AIndex); }
  double AsDateTime(int AIndex) const { return GetAsDateTime(AIndex); }

  virtual double GetAsFloat(int AIndex) const;
  // The value as a float, rounded (halves to even); raises when the value
  // cannot be read as a float or does not fit 32 bits.
  virtual qint32 GetAsInteger(int AIndex) const;
  // Every value joined by ", ", whatever AIndex is.
  virtual QString GetAsString(int AIndex) const;
  // Days since 1899-12-30.
  virtual double GetAsDateTime(int AIndex) const;
  // The value at AValueIndex, or all values joined by ", " when it is negative.
  virtual QString FormatValue(const QString& AFormat, int AValueIndex) const = 0;

  // A blank format becomes the default one; "X" becomes "#" outside quotes.
  QString PrepareFormatStr(const QString& AFormat) const;
  QString GetDefaultFormatStr() const;

 protected:
  void checkIndex(int AIndex) const;
  // Values AValueIndex (or all when negative) through AOne, joined by ", ".
  template <class F>
  QString joinValues(int AValueIndex, F AOne) const;

  QString fName;
  int fTagId;
  const TEXIFFrmtDesc* fDefaultFormat;
  int fValueCount;
};

class TImageAttributeString : public TImageAttribute {
 public:
  TImageAttributeString(const QString& ATagName, int ATagID, int AValueCount, const TEXIFFrmtDesc* AFormatDesc);
  QString FormatValue(const QString& AFormat, int AValueIndex) const override;
  void SetValue(int AIndex, const QString& AValue);
  static QString CleanupValue(const QString& AValue);

 private:
  QVector<QString> fValues;
};

class TImageAttributeNumber : public TImageAttribute {
 public:
  TImageAttributeNumber(const QString& ATagName, int ATagID, int AValueCount, const TEXIFFrmtDesc* AFormatDesc);
  double GetAsFloat(int AIndex) const override;
  QString FormatValue(const QString& AFormat, int AValueIndex) const override;
  void SetValue(int AIndex, double AValue);
  void SetValue(int AIndex, qint64 ANumerator, qint64 ADenominator);
  bool IsFraction(int AIndex) const;
  qint64 Numerator(int AIndex) const;
  qint64 Denominator(int AIndex) const;

 private:
  QVector<double> fValues;
  QVector<qint64> fNumerators, fDenominators;
  QVector<bool> fIsFraction;
};

class TImageAttributeCode : public TImageAttribute {
 public:
  TImageAttributeCode(const QString& ATagName, int ATagID, int AValueCount, const TEXIFFrmtDesc* AFormatDesc);
  qint32 GetAsInteger(int AIndex) const override;
  QString FormatValue(const QString& AFormat, int AValueIndex) const override;
  void SetValue(int AIndex, qint32 ACode, const QString& AText);

 private:
  QVector<qint32> fValues;
  QVector<QString> fCodes;
};

class TImageAttrbuteDateTime : public TImageAttribute {
 public:
  TImageAttrbuteDateTime(const QString& ATagName, int ATagID, int AValueCount, const TEXIFFrmtDesc* AFormatDesc);
  double GetAsDateTime(int AIndex) const override;
  QString FormatValue(const QString& AFormat, int AValueIndex) const override;
  void SetValue(int AIndex, double AValue);

 private:
  QVector<double> fValues;
};

class TImageInfo {
 public:
  TImageInfo() = default;
  ~TImageInfo();
  TImageInfo(const TImageInfo&) = delete;
  TImageInfo& operator=(const TImageInfo&) = delete;

  // Replaces the set by the attributes of that file; never raises.
  void ReadImageInfo(const QString& AFileName);
  // ATagId < 0: by name, letter case ignored; among equal names the one added
  // last. ATagId >= 0: the first attribute of that tag id whose name is the
  // upper-cased name exactly.
  bool FindAttribute(const QString& ATagName, TImageAttribute*& AAttribute, int ATagId = -1) const;
  void ClearAttributes();
  // The set takes ownership.
  void AddAttribute(TImageAttribute* AAttribute);
  static QString MakeCleanAttributeName(const QString& AAttribName);

  void AddEXIFTag(dEXIF::TimgData& AEXIFObj, const dEXIF::TTagEntry& AEXIFTag, int AValueIndex, int AValueCount);
  void AddIPTCTag(const QString& ATagName, const QString& AValue);
  void CalcDerivedTags();
  // EXIF-DATETIME, the date every reader of the set takes as the picture's,
  // from DateTimeOriginal, else DateTimeDigitized, when the file's DateTime
  // is absent or empty: many cameras, phones and editors write only those.
  void CalcTakenDate();
  void AddErrorTag(const QString& AContext, const QString& AErrorMessage);

  TImageAttribute* Attributes(int AIndex) const { return fAttributes.at(AIndex); }
  int AttributesCount() const { return fAttributes.size(); }

 private:
  int lowerBound(const QString& AName) const;
  // Descriptor and attribute name of a tag; false when no descriptor exists.
  bool describeEXIFTag(const dEXIF::TTagEntry& AEXIFTag, const TEXIFFrmtDesc*& ADesc, QString& AName) const;
  void addEXIFValue(dEXIF::TimgData& AEXIFObj, const dEXIF::TTagEntry& AEXIFTag, int AValueIndex, int AValueCount,
                    const TEXIFFrmtDesc* ADesc, const QString& AName);
  QList<TImageAttribute*> fAttributes;  // sorted by name, letter case ignored
};

namespace imageinfo {
// The number picture of the class library: "#" optional digit, "0" required
// digit, "," thousands grouping, "." decimal point, quoted text as it stands,
// other characters as they stand. Separators are the program's language's (ProgramLocale()).
QString FormatFloat(const QString& AFormat, double AValue);
// Date picture: YYYY, YY, MM, DD, HH, NN (minutes), SS, quoted text.
QString FormatDateTime(const QString& AFormat, double ADateTime);
// "2006:07:15 14:30:45" as days since 1899-12-30; 0 unless six valid parts.
double EXIFDateStrToDateTime(const QString& AText);
// Greatest common divisor of the magnitudes, negated when exactly one of the
// two is negative; gcd(x, 0) = |x|.
qint64 SafeGCD(qint64 A, qint64 B);
// Exposure in seconds: "1/250 s", "2.5 s".
QString FormatExposureTime(const TImageAttribute* AAttribute, int AValueIndex, const QString& AFormat);
}  // namespace imageinfo
