// The album explorer and the start-up around it on catalogues of 10,000 and
// 1,000,000 pictures, filled the way users fill them: 1,000 albums, ten
// pictures a page, one album of 1,000 pictures (100 pages); at 1,000,000
// every album is such an album (100,000 pages).
//
// Each size runs in processes of its own (this program started again with
// --child), as the program starts: the catalogue opened, the main window
// shown with the start-up album picker answered, the deferred start-up
// building the explorer. Measured there: the longest the event loop waited
// from the main window's showing until the screen stays still, the peak
// resident memory of the process 3 s after the main window (with the
// explorer and without it), the explorer opened and its tree built again,
// and its biggest album expanded. The explorer's own statements run beside
// the command-line client isql-fb running them on the same file.
//
//   build/bench/explorer_bench [runs]
//
// The catalogues are kept in $TMPDIR/pictavo-explorer-bench between runs
// (the 1,000,000 one takes a few minutes to make). Each figure is given as
// the median and the worst of the starts, and for the first start of each
// size, made with its catalogue out of the system's cache; the explorer's
// first build is the one the start-up makes, its first expansion the first
// of the process. Goals at 1,000,000 pictures, median and first start: no
// event-loop wait over 50 ms, the explorer built in under 0.5 s, an album
// expanded in under 50 ms; peak memory within 30 MB of the 10,000 one's,
// the explorer included. Exits 1 when a goal is missed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Explorer.h"

namespace {

constexpr int kAlbums = 1000, kPicturesPerPage = 10, kBigAlbumPages = 100;
constexpr int kStillMs = 3000;  // the screen is still this long after the main window shows

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

template <class T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Album 1 holds 100 pages; the other pages go round the other albums.
QString FillStatement(int APictures) {
  const int pages = APictures / kPicturesPerPage;
  return QString(
             "EXECUTE BLOCK AS DECLARE A INTEGER = 1; DECLARE P INTEGER = 1; DECLARE I INTEGER; "
             "DECLARE K INTEGER = 1; DECLARE O INTEGER; BEGIN "
             "WHILE (A <= %1) DO BEGIN "
             "INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, READONLY) VALUES "
             "(:A, 'Album ' || :A, 'Holidays and family', 'Theme ' || MOD(:A, 24), 'F', 'F'); A = A + 1; END "
             "WHILE (P <= %2) DO BEGIN "
             "IF (P <= %3) THEN BEGIN A = 1; O = P; END "
             "ELSE BEGIN A = 2 + MOD(P - %3 - 1, %1 - 1); O = (P - %3 - 1) / (%1 - 1) + 1; END "
             "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, PAGEDATE, \"ORDER\", BGCOLOR) VALUES "
             "(:P, :A, 'Page ' || :O, 'At the seaside', DATE '2006-07-14', :O, 15532031); "
             "I = 1; WHILE (I <= %4) DO BEGIN "
             "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, PLACE, \"BY\", \"COMMENT\", "
             "SHOWDATE, \"DATE\", WIDTH, HEIGHT, \"LEFT\", TOP) VALUES (:K, :P, 'pic' || :K || '.jpg', "
             "'A walk along the harbour ' || :K, 'Saint-Malo', 'Anne', 'Windy day', 'T', DATE '2006-07-14', "
             "320, 240, 10, 10); K = K + 1; I = I + 1; END "
             "P = P + 1; END "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_ALBUM TO ' || (%1 + 1); "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_PAGE TO ' || (:P + 1); "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_PICTURE TO ' || (:K + 1); END")
      .arg(kAlbums)
      .arg(pages)
      .arg(kBigAlbumPages)
      .arg(kPicturesPerPage);
}

QString CacheRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/pictavo-explorer-bench";
}

// The catalogue of APictures pictures in its cache folder, made when missing:
// the installation's structure and dictionary, the settings row, the rows.
QString CatalogueFolder(int APictures) {
  const QString folder = CacheRoot() + "/" + QString::number(APictures);
  const QString file = folder + "/" + PV_DATABASE_FILE;
  if (QFileInfo::exists(file)) return folder;
  QDir().mkpath(folder + "/IMAGES");
  const QString part = file + ".part";
  QFile::remove(part);
  QElapsedTimer clock;
  clock.start();
  {
    TTestEnv env;
    env.writeMachineKey("ENGLISH");
    QStringList statements = CatalogueScript();
    statements << QStringLiteral(
        "INSERT INTO SETTING (SOFT_VERSION, SOFT_USER, SMTP_DELAY, SLIDESHOW_DELAY, IMG_SIZE_DEF, MAX_RESOLUTION, "
        "SHOW_TIPS) VALUES ('2007b', '', 60, 5, 65, 1024, 'F')");
    CreateTestDatabase(env.path(PV_DATABASE_FILE), statements, 4096);
    ResetAppServices();
    {
      TDM dm;
      gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
      TIBSQL s;
      s.SetDatabase(&dm.PictavoDatabase);
      s.SetTransaction(&dm.PictavoTransaction);
      s.ParamCheck = false;
      s.SetSQL(FillStatement(APictures));
      s.ExecQuery();
      s.Close();
      dm.Commit();
    }
    if (!QFile::copy(env.path(PV_DATABASE_FILE), part)) {
      std::fprintf(stderr, "cannot copy the catalogue to %s\n", qPrintable(part));
      std::exit(2);
    }
  }
  QFile::rename(part, file);
  std::printf("  made the catalogue of %d pictures in %.1f s (kept in %s)\n", APictures,
              double(clock.elapsed()) / 1000, qPrintable(folder));
  std::fflush(stdout);
  return folder;
}

// One start of the program on the catalogue of AFolder; prints "name value"
// lines for the parent.
int Child(const QString& AFolder, bool AExplorer) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  {
    TIniFile ini(GetSettingsFile());
    ini.WriteString("Config", "DatabaseFolder", AFolder);
    ini.WriteBool("VIEW", "Explorer", AExplorer);
    ini.WriteInteger(PV_EXPLORER_SECTION, "cboSortView", 1);
    // A user who has run the program before: the tutorial is not opened again.
    ini.WriteBool("DOC", "TutorialShown", true);
  }
  ResetAppServices();
  // The start-up picker opens the album of 1,000 pictures.
  env.ui.answer = [](QDialog* d) {
    auto* chooser = qobject_cast<TfAlbumListOpenApp*>(d);
    if (!chooser) return int(mrCancel);
    chooser->tTable.Locate("ALBUM_KEY", 1);
    chooser->btnOpenClick();
    return chooser->result();
  };
  auto dm = std::make_unique<TDM>();
  auto w = std::make_unique<TfMain>();

  // A zero timer turns at every pass of the event loop: the time between two
  // turns is how long the loop waited for the program.
  // The pass of the loop in which the explorer comes to be built is the
  // first explorer of the start.
  double worstGap = 0, worstEnd = 0, firstExplorer = -1;
  QElapsedTimer gap, since;
  QTimer turn;
  turn.setInterval(0);
  const auto measure = [&] {
    if (ms(gap) > worstGap) {
      worstGap = ms(gap);
      worstEnd = ms(since);
    }
    if (firstExplorer < 0 && w->FExplorer && w->FExplorer->Builded()) firstExplorer = ms(gap);
    gap.restart();
  };
  QObject::connect(&turn, &QTimer::timeout, measure);
  since.start();
  w->show();
  const double shown = ms(since);
  gap.start();
  turn.start();
  since.restart();
  BenchTurnEventLoop(kStillMs);
  measure();  // a wait that outlasted the measure
  turn.stop();
  const long peak = BenchStatusKb("VmHWM:");
  std::printf("show %.1f\ngap %.1f\ngapend %.1f\npeak %ld\n", shown, worstGap, worstEnd, peak);
  if (AExplorer) {
    if (!w->FExplorer || !w->FExplorer->Builded()) {
      std::fprintf(stderr, "the deferred start-up built no explorer\n");
      return 1;
    }
    // The explorer opened again as its view command does, then the big
    // album expanded on screen.
    std::printf("firstopen %.1f\n", firstExplorer);
    for (int run = 0; run < 3; ++run) {
      w->ReleaseExplorer();
      QApplication::processEvents();
      QElapsedTimer clock;
      clock.start();
      w->CreateExplorer();
      QApplication::processEvents();
      std::printf("open%d %.1f\n", run, ms(clock));
      TfExplorer* e = w->FExplorer;
      QTreeWidgetItem* other = e->FindAlbumNode(2);
      if (!other) return 1;
      other->setExpanded(false);
      QApplication::processEvents();
      clock.restart();
      other->setExpanded(true);
      if (other->childCount() > 0) e->lstExplore->scrollToItem(other->child(other->childCount() - 1));
      QApplication::processEvents();
      e->lstExplore->repaint();
      std::printf("expand%d %.1f\n", run, ms(clock));
    }
    std::printf("nodes %d\n", w->FExplorer->FindAlbumNode(2)->childCount());
  }
  std::fflush(stdout);
  // The catalogue is left as it is: no closing questions, no saving.
  std::_Exit(0);
}

std::map<QString, double> RunChild(const QString& AFolder, bool AExplorer) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QCoreApplication::applicationFilePath(), {"--child", AFolder, AExplorer ? "1" : "0"});
  p.waitForFinished(-1);
  std::map<QString, double> values;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> kv = line.split(' ');
    if (kv.size() == 2) values[QString::fromLatin1(kv[0])] = kv[1].toDouble();
  }
  if (p.exitCode() != 0 || values.empty()) {
    std::fprintf(stderr, "the start on %s failed\n", qPrintable(AFolder));
    std::exit(1);
  }
  return values;
}

// Best of five runs of the command-line client on AStatement, output thrown away.
double Isql(const QString& AFile, const QString& AStatement) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    isql.start("isql-fb", {"-user", PV_DB_USER, "-q", AFile});
    if (!isql.waitForStarted()) return -1;
    isql.write((AStatement + ";\nQUIT;\n").toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    best = std::min(best, ms(clock));
  }
  return best;
}

// The same statement through the program's own query object, every row read.
double Query(const QString& AFile, const QString& AStatement) {
  TIBDatabase db;
  TIBTransaction tr;
  db.SetDefaultTransaction(&tr);
  db.SetDatabaseName(AFile);
  db.LoginPrompt = false;
  db.Params = DatabaseLoginParams();
  double best = 1e9;
  QElapsedTimer clock;
  clock.start();
  db.Open();
  tr.StartTransaction();
  TIBSQL s;
  s.SetDatabase(&db);
  s.SetTransaction(&tr);
  s.SetSQL(AStatement);
  for (int run = 0; run < 3; ++run) {
    if (run > 0) clock.restart();
    s.ExecQuery();
    long sum = 0;
    for (; !s.Eof(); s.Next()) sum += s.Fields(0).AsInteger();
    s.Close();
    // The first run includes the connection, as isql-fb's does.
    best = std::min(best, ms(clock));
    if (sum < 0) std::printf("%ld", sum);
  }
  tr.Commit();
  db.Close();
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4 && QByteArray(argv[1]) == "--child") return Child(QString::fromLocal8Bit(argv[2]), argv[3][0] == '1');
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

  const std::vector<int> sizes{10000, 1000000};
  std::vector<QString> folders;
  for (int n : sizes) folders.push_back(CatalogueFolder(n));

  // Round robin so the file cache treats both sizes alike. The first start
  // of each size is a start of the day: its catalogue out of the system's
  // cache (each start is a process of its own, so the database's cache is
  // always empty).
  std::vector<std::vector<std::map<QString, double>>> with(sizes.size()), without(sizes.size());
  std::vector<std::map<QString, double>> cold(sizes.size());
  for (int r = -1; r < runs; ++r)
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (r < 0) BenchEvictFile(folders[i] + "/" + PV_DATABASE_FILE);
      auto a = RunChild(folders[i], true);
      auto b = RunChild(folders[i], false);
      if (r < 0) {
        cold[i] = a;
        continue;
      }
      with[i].push_back(a);
      without[i].push_back(b);
    }
  // Every run's values of a key; the open and expand keys of a run are
  // numbered, the first of each being the first of its process.
  auto runsOf = [](const std::vector<std::map<QString, double>>& AList, const QString& AKey) {
    TBenchRuns v;
    for (const auto& m : AList)
      for (int k = -1; k < 3; ++k) {
        const QString key = k < 0 ? AKey : AKey + QString::number(k);
        if (m.count(key)) v.Add(m.at(key));
      }
    return v;
  };
  auto firstOf = [](const std::vector<std::map<QString, double>>& AList, const QString& AKey) {
    TBenchRuns v;
    for (const auto& m : AList)
      if (m.count(AKey)) v.Add(m.at(AKey));
    return v;
  };

  TBenchReport report;
  std::printf("explorer and start-up, %d albums, one album of %d pictures (%d starts a size, each its own process)\n",
              kAlbums, kBigAlbumPages * kPicturesPerPage, runs);
  std::vector<double> peakWith(sizes.size()), peakWithout(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const bool big = i + 1 == sizes.size();
    // The goals stand at the largest catalogue; the smaller one is its peer,
    // printed without goals.
    const auto runs = [&](const QString& AWhat, const TBenchRuns& ARuns, double AGoal, const QString& ANote = {}) {
      if (big)
        report.Runs(AWhat, ARuns, "ms", AGoal, -1, ANote);
      else
        report.Runs(AWhat, ARuns, "ms", ANote);
    };
    const auto atMost = [&](const QString& AWhat, double AValue, double AGoal) {
      if (big)
        report.AtMost(AWhat, AValue, AGoal, "ms");
      else
        report.Note(AWhat, QString::asprintf("%.1f ms", AValue));
    };
    std::printf("  %8d pictures (%6d pages)%s\n", sizes[i], sizes[i] / kPicturesPerPage,
                big ? "" : "   (for comparison; the goals stand at the largest)");
    const std::map<QString, double>& c = cold[i];
    report.Note(QStringLiteral("main window shown"), QString::asprintf("median %.1f ms, first start of the day %.1f ms",
                                                                       firstOf(with[i], "show").Median(), c.at("show")));
    double gapEnd = 0;
    const TBenchRuns gaps = firstOf(with[i], "gap");
    for (const auto& m : with[i])
      if (m.at("gap") == gaps.Median()) gapEnd = m.at("gapend");
    runs(QStringLiteral("longest event-loop wait, shown -> still"), gaps, 50,
         QString::asprintf("ended %.0f ms after the showing", gapEnd));
    atMost(QStringLiteral("  the same, first start of the day"), c.at("gap"), 50);
    report.Note(QStringLiteral("  the same without the explorer"),
                QString::asprintf("median %.1f ms", firstOf(without[i], "gap").Median()));
    runs(QStringLiteral("first explorer of the start, built"), firstOf(with[i], "firstopen"), 500);
    atMost(QStringLiteral("  the same, first start of the day"), c.at("firstopen"), 500);
    runs(QStringLiteral("explorer opened again, tree built"), runsOf(with[i], "open"), 500);
    runs(QStringLiteral("album of %1 pages expanded").arg(firstOf(with[i], "nodes").Median()), runsOf(with[i], "expand"),
         50);
    runs(QStringLiteral("  its first expansion in each start"), firstOf(with[i], "expand0"), 50);
    atMost(QStringLiteral("  the same, first start of the day"), c.at("expand0"), 50);
    peakWith[i] = firstOf(with[i], "peak").Median() / 1024;
    peakWithout[i] = firstOf(without[i], "peak").Median() / 1024;
    report.Note(QStringLiteral("peak memory 3 s after the main window"),
                QString::asprintf("%.1f MB without the explorer, %.1f MB with it", peakWithout[i], peakWith[i]));
  }
  const double extraWith = peakWith.back() - peakWith.front(), extraWithout = peakWithout.back() - peakWithout.front();
  report.AtMost(QStringLiteral("peak memory at %1 over %2 pictures").arg(sizes.back()).arg(sizes.front()), extraWith,
                30, "MB", QString::asprintf("%+.1f MB without the explorer", extraWithout));

  // The explorer's statements beside the command-line client on the same file.
  const QString file = folders[1] + "/" + PV_DATABASE_FILE;
  const QString albums = "SELECT ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, PASSWORD, LASTMODIF FROM ALBUM ORDER BY NAME";
  const QString pages = "SELECT PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, PAGEDATE, \"ORDER\" FROM \"PAGE\" "
                        "WHERE PAGEALBUM_KEY = 1 ORDER BY \"ORDER\"";
  const QString allPages = "SELECT PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, PAGEDATE, \"ORDER\" FROM \"PAGE\" "
                           "ORDER BY PAGEALBUM_KEY, \"ORDER\"";
  // isql-fb's own start and connection, measured on a statement that reads nothing.
  const double bare = Isql(file, "SELECT 1 FROM RDB$DATABASE");
  std::printf("  statements at %d pictures: the program's query object beside isql-fb as a whole process\n"
              "  (isql-fb started, connected and quit with no work: %.1f ms; its statement's share is the rest)\n",
              sizes[1], bare);
  struct {
    const char* what;
    QString sql;
  } statements[] = {{"the albums", albums}, {"one album's pages", pages}, {"every page (read before)", allPages}};
  for (const auto& st : statements) {
    const double own = Query(file, st.sql), client = Isql(file, st.sql);
    const double share = client - bare;
    std::printf("    %-26s program %7.1f ms   isql-fb %7.1f ms, statement's share %7.1f ms", st.what, own, client,
                share);
    if (share > 1)
      std::printf("   (%.2f x isql-fb)\n", own / share);
    else
      std::printf("   (isql-fb's share too small to compare)\n");
  }

  return report.Finish();
}
