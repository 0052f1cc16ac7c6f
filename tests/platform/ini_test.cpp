#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "support/FullDisc.h"
#include "support/TestEnv.h"

namespace {

struct IniTest : ::testing::Test {
  QTemporaryDir dir;
  QString file() const { return dir.path() + "/ZazEvi.ini"; }
};

TEST_F(IniTest, SectionsAndKeysIgnoreCaseAndValuesStayVerbatim) {
  WriteTextFile(file(), "[Config]\r\n  Skin = Ocean Blue  \r\nDatabaseFolder=/data/albums/\r\n; note=1\r\n[tips]\r\n16=1\r\n");
  TIniFile ini(file());
  EXPECT_EQ(ini.ReadString("CONFIG", "skin", "x"), "Ocean Blue");
  EXPECT_EQ(ini.ReadString("config", "DATABASEFOLDER", "x"), "/data/albums/");
  EXPECT_EQ(ini.ReadString("Config", "note", "none"), "none") << "comment lines are no keys";
  EXPECT_TRUE(ini.ReadBool("Tips", "16", false));
  EXPECT_TRUE(ini.SectionExists("TIPS"));
  EXPECT_FALSE(ini.ValueExists("Tips", "17"));
  EXPECT_EQ(ini.ReadSection("config"), (QStringList{"Skin", "DatabaseFolder"}));
}

TEST_F(IniTest, BooleansWriteOneAndZeroAndReadAnyNonZeroAsTrue) {
  TIniFile ini(file());
  ini.WriteBool("Tips", "16", true);
  ini.WriteBool("Tips", "17", false);
  ini.WriteString("Tips", "18", "2");
  ini.WriteString("Tips", "19", "yes");
  EXPECT_EQ(ini.ReadString("Tips", "16", ""), "1");
  EXPECT_EQ(ini.ReadString("Tips", "17", ""), "0");
  EXPECT_TRUE(ini.ReadBool("Tips", "18", false));
  EXPECT_FALSE(ini.ReadBool("Tips", "19", false)) << "a non-number reads as the default";
  EXPECT_TRUE(ini.ReadBool("Tips", "19", true));
}

TEST_F(IniTest, WritingKeepsOtherLinesAndReplacesKeyInPlace) {
  WriteTextFile(file(), "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  TIniFile ini(file());
  ini.WriteString("a", "X", "one=two");  // '=' in a value is text
  ini.WriteString("A", "z", "3");
  ini.WriteString("C", "w", "");
  EXPECT_EQ(ReadTextFile(file()), "; kept\r\n[A]\r\nx=one=two\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=\r\n");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "one=two");
  // A second object on the same file sees the change at once.
  EXPECT_EQ(TIniFile(file()).ReadString("C", "w", "default"), "");
}

TEST_F(IniTest, SeveralKeysWrittenTogetherLandAsOneByOneWritesWould) {
  const QByteArray start = "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  const QList<std::pair<QString, QString>> values{{"X", "one"}, {"z", "3"}, {"x", "two"}};
  WriteTextFile(file(), start);
  TIniFile(file()).WriteStrings("a", values);
  const QString together = ReadTextFile(file());
  WriteTextFile(file(), start);
  for (const auto& [key, value] : values) TIniFile(file()).WriteString("a", key, value);
  EXPECT_EQ(together, ReadTextFile(file()));
  EXPECT_EQ(together, "; kept\r\n[A]\r\nx=two\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
  // A section not in the file yet is made once.
  TIniFile(file()).WriteStrings("C", {{"p", "1"}, {"q", "2"}});
  EXPECT_TRUE(ReadTextFile(file()).endsWith("[C]\r\np=1\r\nq=2\r\n"));
}

// The program writes its view settings back at every end; a value that has
// not changed must not cost a synced rewrite of the file.
TEST_F(IniTest, AValueWrittenAgainAsItStandsLeavesTheFileAlone) {
  TIniFile ini(file());
  ini.WriteStrings("VIEW", {{"ToolBar", "1"}, {"Explorer", "0"}});
  const auto inode = [](const QString& AName) {
    struct stat st {};
    ::stat(QFile::encodeName(AName).constData(), &st);
    return st.st_ino;
  };
  // A second name keeps the file as it was, so a rewrite cannot get its
  // inode number back.
  const QString kept = file() + ".kept";
  ASSERT_EQ(::link(QFile::encodeName(file()).constData(), QFile::encodeName(kept).constData()), 0);
  const ino_t before = inode(kept);
  ini.WriteBool("view", "toolbar", true);
  ini.WriteStrings("VIEW", {{"Explorer", "0"}});
  EXPECT_EQ(inode(file()), before) << "rewritten although nothing changed";
  ini.WriteBool("VIEW", "Explorer", true);
  EXPECT_NE(inode(file()), before);
  EXPECT_EQ(ReadTextFile(file()), "[VIEW]\r\nToolBar=1\r\nExplorer=1\r\n");
}

TEST_F(IniTest, EraseAndDelete) {
  TIniFile ini(file());
  ini.WriteString("A", "x", "1");
  ini.WriteString("A", "y", "2");
  ini.WriteString("B", "z", "3");
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_TRUE(ini.ValueExists("A", "y"));
  ini.EraseSection("A");
  EXPECT_EQ(ini.ReadSections(), QStringList{"B"});
}

TEST_F(IniTest, MissingFileReadsDefaultsAndNumbersFallBack) {
  TIniFile ini(dir.path() + "/none.ini");
  EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("A", "x", 7), 7);
  WriteTextFile(file(), "[A]\nn=12\nh=0x1F\nbad=12a\nf=1,5\n");
  TIniFile ini2(file());
  EXPECT_EQ(ini2.ReadInteger("A", "n", 0), 12);
  EXPECT_EQ(ini2.ReadInteger("A", "h", 0), 31);
  ini2.WriteString("A", "sys", "$8000000F");
  EXPECT_EQ(ini2.ReadInteger("A", "sys", 0), int(0x8000000F)) << "a system colour";
  EXPECT_EQ(ini2.ReadInteger("A", "bad", -1), -1);
  EXPECT_DOUBLE_EQ(ini2.ReadFloat("A", "f", 0), 1.5);
}

TEST_F(IniTest, Windows1252FileKeepsItsAccents) {
  WriteTextFile(file(), "[INFO]\r\nFrenchName=Th\xe8me bleu\r\n");
  EXPECT_EQ(TIniFile(file()).ReadString("INFO", "FrenchName", ""), QString::fromUtf8("Thème bleu"));
}

// The settings file and the registry files are written by the program's one
// atomic write (its folder synced after the rename): a full disc refuses them
// with its cause, as it refuses every other file, and leaves them as they were.
TEST_F(IniTest, AFullDiscRefusesSettingsAndRegistryWritesAndKeepsThem) {
  TTestEnv env;
  TIniFile settings(env.path("ZazEvi.ini"));
  settings.WriteString("Config", "Skin", "Ocean");
  TRegistry user(TRegRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Pictavo", true));
  ASSERT_TRUE(user.WriteString("CurrentPath", "/before/"));
  const QString registry = TRegistry::RootFile(TRegRoot::CurrentUser);
  const QString settingsBefore = ReadTextFile(settings.FileName()), registryBefore = ReadTextFile(registry);
  {
    // The registry file sits beside the program folder.
    TFullDisc full(QFileInfo(registry).absolutePath());
    try {
      settings.WriteString("Config", "Skin", "Forest");
      ADD_FAILURE() << "the settings write went past the full disc";
    } catch (const EFileWriteError& e) {
      EXPECT_EQ(e.Errno, ENOSPC);
      EXPECT_EQ(e.FileName, settings.FileName());
    }
    EXPECT_FALSE(user.WriteString("CurrentPath", "/after/"));
    EXPECT_EQ(full.refused, 2);
  }
  EXPECT_EQ(ReadTextFile(settings.FileName()), settingsBefore);
  EXPECT_EQ(ReadTextFile(registry), registryBefore);
  EXPECT_EQ(settings.ReadString("Config", "Skin", ""), "Ocean");
}

// A disc that answers a write made off the main thread only once the test
// lets it: the write handed beside is still under way meanwhile.
class THeldDisc : public TFileSeam {
 public:
  THeldDisc() { seams::SetFiles(this); }
  ~THeldDisc() override {
    Release();
    seams::SetFiles(nullptr);
  }
  void WriteFileAtomic(const QString& fileName, const QByteArray& data) override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
      held = true;
      FGate.wait();
    }
    TFileSeam::WriteFileAtomic(fileName, data);
  }
  // Lets the held write go after AMs, from a thread of its own: the main
  // thread may be waiting for it.
  void ReleaseAfter(int AMs) {
    FReleaser = std::thread([this, AMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
      Release();
    });
  }
  void Release() {
    if (!FReleased.exchange(true)) FOpen.set_value();
    if (FReleaser.joinable() && FReleaser.get_id() != std::this_thread::get_id()) FReleaser.join();
  }
  std::atomic<bool> held{false};

 private:
  std::promise<void> FOpen;
  std::shared_future<void> FGate = FOpen.get_future().share();
  std::atomic<bool> FReleased{false};
  std::thread FReleaser;
};

void WaitHeld(const THeldDisc& ADisc) {
  QElapsedTimer t;
  t.start();
  while (!ADisc.held && t.elapsed() < 10000) QThread::msleep(1);
  ASSERT_TRUE(ADisc.held) << "the write beside never started";
}

// The start counters are written beside the window: whatever reads or
// writes the settings after them meets them written, in the order given,
// and the program's end waits for them.
TEST_F(IniTest, AWriteBesideIsSeenByWhatFollowsAndWaitedForAtTheEnd) {
  WriteTextFile(file(), "[Tips]\r\n19CNT=2\r\n[Config]\r\nSkin=Ocean\r\n");
  struct TCase {
    const char* what;
    std::function<void(TIniFile&)> follow;
    QString expected;
  };
  const QList<TCase> cases{
      {"a read of its section",
       [](TIniFile& ini) { EXPECT_EQ(ini.ReadInteger("TIPS", "19cnt", 0), 3) << "read before the write landed"; },
       "[Tips]\r\n19CNT=3\r\n24CNT=1\r\n[Config]\r\nSkin=Ocean\r\n"},
      {"a write of the same key",
       [](TIniFile& ini) { ini.WriteString("Tips", "19CNT", "7"); },
       "[Tips]\r\n19CNT=7\r\n24CNT=1\r\n[Config]\r\nSkin=Ocean\r\n"},
      {"the end", [](TIniFile&) { TIniFile::WaitForWritesBeside(); },
       "[Tips]\r\n19CNT=3\r\n24CNT=1\r\n[Config]\r\nSkin=Ocean\r\n"},
  };
  const QByteArray start = ReadTextFile(file()).toUtf8();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTextFile(file(), start);
    TIniFile ini(file());
    QObject context;
    QStringList answers;
    {
      THeldDisc disc;
      ini.WriteStringsBeside("Tips", {{"19CNT", "3"}, {"24CNT", "1"}}, &context,
                             [&](const QString& AError) { answers << AError; });
      WaitHeld(disc);
      // A read of another section goes by the write under way.
      EXPECT_EQ(ini.ReadString("Config", "Skin", ""), "Ocean");
      disc.ReleaseAfter(50);
      c.follow(ini);
      EXPECT_EQ(ReadTextFile(file()), c.expected);
    }
    TIniFile::WaitForWritesBeside();
    EXPECT_TRUE(answers.isEmpty()) << "answered on the writing thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, QStringList{QString()});
  }
}

// The window's reads and writes of the settings wait for the writes beside
// under way: those run at the window's own priority, or other programs
// would hold the window up through them.
TEST_F(IniTest, WritesBesideRunAtTheWindowsPriority) {
  const int window = getpriority(PRIO_PROCESS, 0);
  QObject context;
  THeldDisc disc;
  TIniFile(file()).WriteStringsBeside("Tips", {{"19CNT", "3"}}, &context, [](const QString&) {});
  WaitHeld(disc);
  QList<int> nices;
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + tid + "/comm"), stat("/proc/self/task/" + tid + "/stat");
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "SettingsWrites") continue;
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // After the name in parentheses the nice value is the 17th field.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 16) nices << fields[16].toInt();
  }
  disc.Release();
  TIniFile::WaitForWritesBeside();
  EXPECT_EQ(nices, QList<int>{window}) << "the writing thread, at the window's nice";
}

// A write beside that the disc refuses says why, on the thread that handed
// it, and leaves the file as it was.
TEST_F(IniTest, AWriteBesideRefusedSaysSoAndKeepsTheFile) {
  WriteTextFile(file(), "[Tips]\r\n19CNT=2\r\n");
  QObject context;
  QStringList answers;
  {
    TFullDisc full(dir.path());
    TIniFile(file()).WriteStringsBeside("Tips", {{"19CNT", "3"}}, &context,
                                       [&](const QString& AError) { answers << AError; });
    TIniFile::WaitForWritesBeside();
    EXPECT_EQ(full.refused, 1);
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(answers.size(), 1);
  EXPECT_TRUE(answers[0].contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << answers[0].toStdString();
  EXPECT_EQ(ReadTextFile(file()), "[Tips]\r\n19CNT=2\r\n");
}

}  // namespace
