#include "platform/IniFile.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/BackgroundWork.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"

namespace {

// One change of a settings file at a time in the process: each reads the
// file, changes its lines and writes it whole, so two at once would lose one.
std::mutex gChangeLock;

// The writes handed beside and not over yet, in the order they were handed.
struct TBesideWrite {
  QString File, Section;
};
std::mutex gBesideLock;
std::condition_variable gBesideOver;
QList<TBesideWrite> gBeside;

// One thread: the writes beside land in the order they were handed.
TWorkPool& BesidePool() {
  // At the window's priority: the window's own reads and writes of the
  // settings wait for the writes under way.
  static TWorkPool pool(QStringLiteral("SettingsWrites"), 1, 0);
  return pool;
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

void TIniFile::waitBeside(const QString* ASection) const {
  std::unique_lock<std::mutex> lock(gBesideLock);
  gBesideOver.wait(lock, [&] {
    for (const TBesideWrite& w : gBeside)
      if (w.File == FFileName && (!ASection || delphi::SameText(delphi::Trim(w.Section), delphi::Trim(*ASection))))
        return false;
    return true;
  });
}

void TIniFile::WaitForWritesBeside() {
  std::unique_lock<std::mutex> lock(gBesideLock);
  gBesideOver.wait(lock, [] { return gBeside.isEmpty(); });
}

void TIniFile::WriteStringsBeside(const QString& section, const QList<std::pair<QString, QString>>& values,
                                  QObject* AContext, std::function<void(const QString& AError)> ADone) {
  {
    const std::lock_guard<std::mutex> lock(gBesideLock);
    gBeside.append({FFileName, section});
  }
  BesidePool().Start([file = FFileName, section, values, AContext, done = std::move(ADone)] {
    QString error;
    try {
      TIniFile(file).writeNow(section, values);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("Cannot write file \"%1\".").arg(file);
    }
    // Posted before the write stops counting: a context that waits for the
    // writes before it goes is still whole here.
    if (AContext && done)
      QMetaObject::invokeMethod(AContext, [done, error] { done(error); }, Qt::QueuedConnection);
    {
      const std::lock_guard<std::mutex> lock(gBesideLock);
      for (int i = 0; i < gBeside.size(); ++i)
        if (gBeside[i].File == file && gBeside[i].Section == section) {
          gBeside.removeAt(i);
          break;
        }
    }
    gBesideOver.notify_all();
  });
}

QList<TIniFile::Line> TIniFile::load() const {
  QList<Line> lines;
  QFile f(FFileName);
  if (!f.open(QIODevice::ReadOnly)) return lines;
  const QString text = textcodec::Decode(f.readAll());
  QStringList raw = text.split(QLatin1Char('\n'));
  if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
  for (QString r : raw) {
    if (r.endsWith(QLatin1Char('\r'))) r.chop(1);
    Line l;
    l.text = r;
    const QString t = delphi::Trim(r);
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
      l.isSection = true;
      l.section = delphi::Trim(t.mid(1, t.indexOf(QLatin1Char(']')) - 1));
    } else if (!t.startsWith(QLatin1Char(';')) && t.contains(QLatin1Char('='))) {
      l.isKey = true;
      l.key = delphi::Trim(t.left(t.indexOf(QLatin1Char('='))));
    }
    lines.append(l);
  }
  return lines;
}

void TIniFile::save(const QList<Line>& lines) const {
  QString text;
  for (const Line& l : lines) text += l.text + QLatin1String("\r\n");
  const QByteArray bytes = textcodec::Encode(text);
  // A value written again as it stands leaves the file as it is: each
  // write is synced to disc, which a busy disc makes the user wait for.
  {
    QFile current(FFileName);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes) return;
  }
  // The program's one atomic write: through a link to its file, synced, and
  // the folder synced after the rename, so a power cut never leaves the
  // settings half-written or the change lost.
  seams::Files().WriteFileAtomic(FFileName, bytes);
}

int TIniFile::findSection(const QList<Line>& lines, const QString& section) {
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].isSection && delphi::SameText(lines[i].section, delphi::Trim(section))) return i;
  return -1;
}

int TIniFile::sectionEnd(const QList<Line>& lines, int sectionIndex) {
  int i = sectionIndex + 1;
  while (i < lines.size() && !lines[i].isSection) ++i;
  return i;
}

int TIniFile::findKey(const QList<Line>& lines, int sectionIndex, const QString& key) {
  const int end = sectionEnd(lines, sectionIndex);
  for (int i = sectionIndex + 1; i < end; ++i)
    if (lines[i].isKey && delphi::SameText(lines[i].key, delphi::Trim(key))) return i;
  return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  waitBeside(&section);
  const QList<Line> lines = load();
  const int s = findSection(lines, section);
  if (s < 0) return def;
  const int k = findKey(lines, s, key);
  if (k < 0) return def;
  const QString& t = lines[k].text;
  return delphi::Trim(t.mid(t.indexOf(QLatin1Char('=')) + 1));
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  QString v = ReadString(section, key, QString());
  if (v.isEmpty()) return def;
  bool ok = false;
  int r;
  // Hexadecimal values are 32-bit patterns: system colours are written $80000005.
  if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    r = int(v.mid(2).toUInt(&ok, 16));
  else if (v.startsWith(QLatin1Char('$')))
    r = int(v.mid(1).toUInt(&ok, 16));
  else
    r = v.toInt(&ok);
  return ok ? r : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  const QString v = ReadString(section, key, QString());
  if (v.isEmpty()) return def;
  return delphi::StrToFloatDef(v, def);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const QString& section, const QList<std::pair<QString, QString>>& values) {
  waitBeside(nullptr);
  writeNow(section, values);
}

void TIniFile::writeNow(const QString& section, const QList<std::pair<QString, QString>>& values) {
  const std::lock_guard<std::mutex> lock(gChangeLock);
  QList<Line> lines = load();
  for (const auto& [key, value] : values) {
    Line kl;
    kl.isKey = true;
    kl.key = key;
    kl.text = key + QLatin1Char('=') + value;
    int s = findSection(lines, section);
    if (s < 0) {
      Line sl;
      sl.isSection = true;
      sl.section = section;
      sl.text = QLatin1Char('[') + section + QLatin1Char(']');
      lines.append(sl);
      lines.append(kl);
    } else {
      const int k = findKey(lines, s, key);
      if (k >= 0) {
        kl.key = lines[k].key;
        kl.text = lines[k].key + QLatin1Char('=') + value;
        lines[k] = kl;
      } else {
        // After the section's last non-blank line, as Windows places new keys.
        int at = sectionEnd(lines, s);
        while (at > s + 1 && delphi::Trim(lines[at - 1].text).isEmpty()) --at;
        lines.insert(at, kl);
      }
    }
  }
  save(lines);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
  WriteString(section, key, delphi::FloatToStr(value));
}

bool TIniFile::SectionExists(const QString& section) const {
  waitBeside(&section);
  return findSection(load(), section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  waitBeside(&section);
  const QList<Line> lines = load();
  const int s = findSection(lines, section);
  return s >= 0 && findKey(lines, s, key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  waitBeside(&section);
  const QList<Line> lines = load();
  const int s = findSection(lines, section);
  if (s < 0) return keys;
  const int end = sectionEnd(lines, s);
  for (int i = s + 1; i < end; ++i)
    if (lines[i].isKey) keys << lines[i].key;
  return keys;
}

QStringList TIniFile::ReadSections() const {
  QStringList r;
  waitBeside(nullptr);
  for (const Line& l : load())
    if (l.isSection) r << l.section;
  return r;
}

void TIniFile::EraseSection(const QString& section) {
  waitBeside(nullptr);
  const std::lock_guard<std::mutex> lock(gChangeLock);
  QList<Line> lines = load();
  const int s = findSection(lines, section);
  if (s < 0) return;
  const int end = sectionEnd(lines, s);
  lines.erase(lines.begin() + s, lines.begin() + end);
  save(lines);
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  waitBeside(nullptr);
  const std::lock_guard<std::mutex> lock(gChangeLock);
  QList<Line> lines = load();
  const int s = findSection(lines, section);
  if (s < 0) return;
  const int k = findKey(lines, s, key);
  if (k < 0) return;
  lines.removeAt(k);
  save(lines);
}

void TIniFile::TellRefusedWrite(const QString& AError) {
  if (!AError.isEmpty()) seams::Ui().ShowMessage(AError);
}
