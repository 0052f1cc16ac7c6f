/*
 * Checks the system information helpers: parsing of /proc/meminfo and os-release text, the memory
 * texts shown to the user on the running machine, and disk queries on an existing and a missing
 * folder. Texts are built in the program's locale, and the French case swaps global language state
 * for the length of one call.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>

#include "lib/app/FileUtils.h"
#include "lib/app/SysInfo.h"
#include "lib/lan/QivLan.h"
#include "platform/ProgramLocale.h"
#include "support/TestEnv.h"

TEST(SysInfoTest, MemInfoLines) {
  const QByteArray info =
      "MemTotal:       16303532 kB\nMemFree:          812344 kB\nMemAvailable:    9912436 kB\nHugePages_Total:       0\n";
  // Values are in kB and come back as bytes: 16303532 kB gives 16303532 * 1024 = 16694816768.
  EXPECT_EQ(sysinfo::MemInfoBytes(info, "MemTotal"), 16303532LL * 1024);
  EXPECT_EQ(sysinfo::MemInfoBytes(info, "MemAvailable"), 9912436LL * 1024);
  // A line with no unit still parses, and zero stays zero rather than reading as not found.
  EXPECT_EQ(sysinfo::MemInfoBytes(info, "HugePages_Total"), 0);
  // The key must match whole: "Mem" begins several keys but finds none of them, so the result is
  // -1.
  EXPECT_EQ(sysinfo::MemInfoBytes(info, "Mem"), -1);
  // A value that is not a number also gives -1.
  EXPECT_EQ(sysinfo::MemInfoBytes("MemTotal: lots kB\n", "MemTotal"), -1);
}

namespace {
// Builds the expected French text on its own, with French digit grouping and a no-break space
// before "Mo".
QString ProgramFrench(qint64 mb) { return QLocale(QLocale::French, QLocale::France).toString(mb) + QStringLiteral("\u00A0Mo"); }
}  // namespace

TEST(SysInfoTest, MemoryTextsMatchTheKernel) {
  QFile f(QStringLiteral("/proc/meminfo"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const qint64 kb = sysinfo::MemInfoBytes(f.readAll(), "MemTotal") / 1024;
  ASSERT_GT(kb, 0);
  // Whole megabytes, rounded.
  const qint64 mb = (kb + 512) / 1024;
  const QString total = GetTotalMemory();
  const QLocale locale = ProgramLocale();
  // One megabyte less is accepted as well, so a truncated division passes as well as a rounded
  // one.
  EXPECT_TRUE(total == locale.toString(mb) + QStringLiteral("\u00A0MB") || total == locale.toString(mb - 1) + QStringLiteral("\u00A0MB"))
      << total.toStdString();
  // Free memory changes between reads, so only its shape is checked: digits and commas, a no-break
  // space, then MB.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[\\d,]+\u00A0MB$")).match(GetFreeMemory()).hasMatch());
  // In French the grouping and the unit are French.
  const QString mo = RSC_STR_FILEUTIL_MB;
  // The unit text and the language are global, and both are put back straight after the call so
  // later tests see English.
  RSC_STR_FILEUTIL_MB = QStringLiteral("Mo");
  gQivLang.SetLangCode(lcFrench);
  const QString french = GetTotalMemory();
  gQivLang.SetLangCode(lcEnglish);
  RSC_STR_FILEUTIL_MB = mo;
  EXPECT_TRUE(french == ProgramFrench(mb) || french == ProgramFrench(mb - 1)) << french.toStdString();
}

TEST(SysInfoTest, OsReleaseNames) {
  struct Case {
    QByteArray text;
    QString name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION=\"12 (bookworm)\"\n",
       QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
      {"# comment\nNAME=Fedora\nVERSION='39 (Workstation Edition)'\n", QStringLiteral("Fedora 39 (Workstation Edition)")},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\n", QStringLiteral("Say \"hi\" \\ there")},
      {"NAME=Alpine\n", QStringLiteral("Alpine")},
      {"ID=unknown\n", QString()},
      {"", QString()},
  };
  // PRETTY_NAME wins over NAME plus VERSION, quotes and backslash escapes are undone, and text
  // naming neither gives a null string.
  for (const Case& c : cases) EXPECT_EQ(sysinfo::OsReleaseName(c.text), c.name) << c.text.constData();
  EXPECT_FALSE(GetOSType().isEmpty());
}

TEST(SysInfoTest, DiskOfFolderAndOfNothing) {
  QTemporaryDir dir;
  qint64 total = -1, free = -1;
  // Both outputs start at -1, so the checks below prove the call wrote them.
  ASSERT_TRUE(GetDiskInfo(dir.path(), total, free));
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);

  // A folder that does not exist fails, and GetFreeDisk gives an empty text for it and for an
  // empty path.
  EXPECT_FALSE(GetDiskInfo(dir.path() + QStringLiteral("/no/such/disk"), total, free));
  EXPECT_EQ(GetFreeDisk(dir.path() + QStringLiteral("/no/such/disk")), QString());
  EXPECT_EQ(GetFreeDisk(QString()), QString());
}
