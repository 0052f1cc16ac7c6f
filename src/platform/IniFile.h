#pragma once
// Settings files with the semantics of Windows profile files: sections and
// keys compare case-insensitively, values are plain text kept verbatim
// (surrounding blanks trimmed), booleans are written 1/0 and read true for any
// non-zero number. Every call goes to the file, as the Windows calls do, so two
// objects on one file always agree.
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class QObject;

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return FFileName; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;

  // Writes throw EFileWriteError (a std::runtime_error) when the file cannot
  // be written.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);
  // Several keys of one section in a single write of the file: each write
  // is synced to disc, which a slow disc pays for every time.
  void WriteStrings(const QString& section, const QList<std::pair<QString, QString>>& values);
  // The same write made on a thread of its own, so the caller does not wait
  // for the disc: returns at once, and ADone follows on AContext's thread
  // with the failure's text, empty once written. Until the write is over,
  // every write of the file waits for it, and so does a read of the section
  // (only a read of another section goes by): what follows sees it and
  // comes after it. AContext outlives the write, or waits for it with
  // WaitForWritesBeside().
  void WriteStringsBeside(const QString& section, const QList<std::pair<QString, QString>>& values,
                          QObject* AContext, std::function<void(const QString& AError)> ADone);
  // Returns once every write handed to WriteStringsBeside is over: at the
  // program's end, so that none is lost.
  static void WaitForWritesBeside();
  // The usual answer of a write made beside the window: a refusal is told
  // to the user.
  static void TellRefusedWrite(const QString& AError);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSection(const QString& section) const;  // key names in file order
  QStringList ReadSections() const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

 private:
  struct Line {
    QString text;     // the raw line as read
    QString section;  // for a section header: its name
    QString key;      // for a key line: its name
    bool isSection = false;
    bool isKey = false;
  };
  QList<Line> load() const;
  // Waits for the writes beside of this file (of ASection only, when given).
  void waitBeside(const QString* ASection) const;
  void writeNow(const QString& section, const QList<std::pair<QString, QString>>& values);
  void save(const QList<Line>& lines) const;
  static int findSection(const QList<Line>& lines, const QString& section);
  static int findKey(const QList<Line>& lines, int sectionIndex, const QString& key);
  static int sectionEnd(const QList<Line>& lines, int sectionIndex);

  QString FFileName;
};
