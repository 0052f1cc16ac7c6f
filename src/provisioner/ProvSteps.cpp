// The database steps of the set-up sequence.
#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <limits>

#include "lib/app/AppServices.h"
#include "lib/app/IBGenerator_Tesk.h"
#include "lib/app/PassCode.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/TextCodec.h"
#include "provisioner/ProvData.h"
#include "provisioner/ProvMain.h"

namespace prov {

namespace {
// Wraps an identifier in double quotes and doubles any quote inside it, so MY"T becomes "MY""T".
// The name is then used exactly as the engine listed it.
QString Quoted(const QString& AName) {
  QString n = AName;
  return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
}  // namespace

void TfMain::CreateStructure() {
  AddLog(QStringLiteral("Creating database structure..."), QStringLiteral("Création de la structure des données..."));
  // Each step opens the destination connection itself and closes it before returning, so the steps
  // can run in any of the sequence's orders.
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  QFile f(FindNameNoCase(Folder(), QStringLiteral("SQLINSTALL.SQL")));
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(("Cannot open the structure script " + f.fileName() + ": " + f.errorString()).toStdString());
  // The whole script is decoded at once and split into statements that run one after another.
  const QStringList statements = SplitSqlScript(textcodec::Decode(f.readAll()));
  for (const QString& line : statements) {
    // A transaction is started when none is open, and CommitRetaining after each statement keeps
    // its effect before the next one runs.
    if (!FDM->DstTrs.InTransaction()) FDM->DstTrs.StartTransaction();
    FDM->DstSql.SetSQL(line);
    FDM->DstSql.ExecQuery();
    FDM->DstSql.Close();
    if (FDM->DstTrs.InTransaction()) FDM->DstTrs.CommitRetaining();
  }
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
}

bool TfMain::IntegrateLibraries() {
  AddLog(QStringLiteral("Libraries integration..."), QStringLiteral("Intégration des librairies..."));
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  TIBTable& t = FDM->DstTbl;
  // The table is emptied before each import, so running the installation again does not duplicate
  // library rows.
  auto reload = [&](const QString& table) {
    t.Close();
    t.SetTableName(table);
    t.EmptyTable();
    t.Open();
  };
  auto commit = [&] {
    if (FDM->DstTrs.InTransaction()) FDM->DstTrs.CommitRetaining();
  };
  // Each library is loaded whatever became of the one before; the files that
  // failed are reported together at the end.
  QStringList failed;
  // Takes the two log texts, the target table, the library file and its importer. A false result
  // and an exception both count as failure.
  auto load = [&](const QString& AEnglish, const QString& AFrench, const QString& table, const QString& file,
                  const std::function<bool(const QString&)>& import) {
    AddLog(AEnglish, AFrench);
    bool ok = false;
    try {
      reload(table);
      ok = import(FindNameNoCase(Folder(), file));
      commit();
    } catch (const std::exception& e) {
      // The dictionary importer may have been left attached to the table when it threw, because
      // its own ClearLanguageTable only runs on a normal return.
      gQivLang.ClearLanguageTable();
      WriteLog(QString::fromUtf8(e.what()));
      ok = false;
    }
    // If only tpl.dic fails, for example, failed holds just that name and the report below uses
    // the singular wording.
    if (!ok) failed << file;
  };
  load(QStringLiteral("- Dictionary"), QStringLiteral("- Dictionnaire"), QStringLiteral("DICTIONARY"),
       QStringLiteral("pictavo.dic"), [&](const QString& file) {
         // Maps the dictionary's key, French text, English text and control columns onto the
         // DICTIONARY table for the import.
         gQivLang.SetLanguageTable(&t, &FDM->DstTrs, QStringLiteral("DICT_KEY"), QStringLiteral("TEXTFRENCH"),
                                   QStringLiteral("TEXTENGLISH"), QStringLiteral("CONTROLTYPE"),
                                   QStringLiteral("CONTROLNAME"));
         const bool ok = gQivLang.ImpDictFromFile(file);
         gQivLang.ClearLanguageTable();
         return ok;
       });
  load(QStringLiteral("- Templates"), QStringLiteral("- Modèles de présentations"), QStringLiteral("TPL"),
       QStringLiteral("tpl.dic"),
       [&](const QString& file) { return ImportTableData(&t, file, QStringLiteral("TPL_KEY")); });
  load(QStringLiteral("- Templates Details"), QStringLiteral("- Éléments des modèles"), QStringLiteral("TPLELE"),
       QStringLiteral("tplele.dic"), [&](const QString& file) {
         // A two-column key, with the names separated by ';'.
         return ImportTableData(&t, file, QStringLiteral("TPLELE_TPL_KEY;TPLELE_KEY"));
       });
  // The table is closed before the connection, whatever the imports did.
  t.Close();
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
  if (failed.isEmpty()) return true;
  // A catalogue without its texts or templates is no installation: the
  // marker stays and the run ends in failure.
  const QString names = failed.join(QStringLiteral(", "));
  // Picks the singular or plural wording, in both languages.
  const bool one = failed.size() == 1;
  Report((one ? QStringLiteral("The installation file ") : QStringLiteral("The installation files ")) + names +
             QStringLiteral(" could not be imported. Please install Pictavo again. If the problem persists, the "
                            "support section of our web site will help you: ") + PROV_SUPPORT_ADDRESS,
         (one ? QStringLiteral("Le fichier d'installation ") : QStringLiteral("Les fichiers d'installation ")) + names +
             (one ? QStringLiteral(" n'a pas pu être importé.") : QStringLiteral(" n'ont pas pu être importés.")) +
             QStringLiteral(" Veuillez installer Pictavo de nouveau. Si le problème persiste, la section support de "
                            "notre site web vous aidera : ") + PROV_SUPPORT_ADDRESS);
  // IntegrateLibraries returning false stops the caller before ImportData and the swap.
  return false;
}

// Copies every table of the old catalogue into the new structure, except the library tables.
// Tables are matched by name without case, and a table the new structure lacks is logged and then
// skipped.
void TfMain::ImportData() {
  AddLog(QStringLiteral("Data importation..."), QStringLiteral("Importation des données..."));
  TDM::OpenWith(FDM->SrcDat, FDM->SrcTrs);
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  QStringList tables;
  FDM->SrcDat.GetTableNames(tables);
  QStringList newTables;
  FDM->DstDat.GetTableNames(newTables);
  for (const QString& name : tables) {
    if (FLibraryTables.contains(name, Qt::CaseInsensitive)) continue;
    AddLog(QStringLiteral("- ") + name, QStringLiteral("- ") + name);
    // A table the new structure dropped has nowhere to go.
    if (!newTables.contains(name, Qt::CaseInsensitive)) continue;
    TIBTable& src = FDM->SrcTbl;
    TIBTable& dst = FDM->DstTbl;
    src.SetTableName(name);
    src.Open();
    // All rows are fetched before the copy loop starts.
    src.FetchAll();
    dst.SetTableName(name);
    dst.Open();
    const bool album = delphi::SameText(name, QStringLiteral("ALBUM"));
    int copied = 0;
    for (src.First(); !src.Eof(); src.Next()) {
      // A large catalogue takes a while: keep the window alive and a stop prompt.
      if (++copied % 200 == 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        CheckStop();
      }
      dst.Append();
      for (int i = 0; i < src.FieldCount(); ++i) {
        TField* from = src.Fields(i);
        // Fields are matched by name. Old columns the new table lacks are dropped, and new columns
        // stay as Append left them.
        if (TField* to = dst.FindField(from->FieldName())) {
          // Pass codes of older releases were kept as typed: they arrive hashed.
          if (album && delphi::SameText(from->FieldName(), QStringLiteral("PASSWORD")))
            to->SetAsString(StoredPassCode(from->AsString()));
          else
            to->Assign(*from);
        }
      }
      dst.Post();
    }
    // Committed once per table, after its last row.
    FDM->DstTrs.CommitRetaining();
    src.Close();
    dst.Close();
  }
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
  TDM::CloseWith(FDM->SrcDat, FDM->SrcTrs);
}

// Raises each GEN_<table> generator of the new catalogue from the highest key copied into that
// table, so new rows do not reuse copied keys.
void TfMain::InitGenerators() {
  AddLog(QStringLiteral("Initialization of generators..."), QStringLiteral("Initialisation des générateurs..."));
  TDM::OpenWith(FDM->SrcDat, FDM->SrcTrs);
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  QStringList tables, oldTables;
  FDM->DstDat.GetTableNames(tables);
  FDM->SrcDat.GetTableNames(oldTables);
  TIBQuery q;
  q.SetDatabase(&FDM->DstDat);
  q.SetTransaction(&FDM->DstTrs);
  for (const QString& name : tables) {
    // Library tables and any table whose name contains EMAIL are left alone.
    if (FLibraryTables.contains(name, Qt::CaseInsensitive) || name.contains(QLatin1String("EMAIL"), Qt::CaseInsensitive))
      continue;
    // Only tables that also exist in the old catalogue got rows from ImportData.
    if (!oldTables.contains(name, Qt::CaseInsensitive)) continue;
    // The key column is the first, else the second, integer column whose
    // highest value is above 0: a first row keyed 0 says nothing about the
    // rows after it. The rows are those just copied from the old catalogue.
    q.SetSQL(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(Quoted(name)));
    // A query whose condition is never true returns no rows but still describes the columns.
    q.Open();
    QStringList candidates;
    // Only the first two columns are considered, and only those of an integer type.
    for (int i = 0; i < 2 && i < q.FieldCount(); ++i) {
      const TFieldType type = q.Fields(i)->DataType();
      if (type == TFieldType::Integer || type == TFieldType::Smallint || type == TFieldType::Largeint)
        candidates << q.Fields(i)->FieldName();
    }
    q.Close();
    qint64 highest = 0;
    for (const QString& column : candidates) {
      q.SetSQL(QStringLiteral("SELECT MAX(%1) FROM %2").arg(Quoted(column), Quoted(name)));
      q.Open();
      // For example, if the first column's maximum is 0 and the second's is 1200, the loop goes on
      // to the second column and highest becomes 1200. An empty table reads NULL, which counts as
      // 0.
      highest = q.Fields(0)->IsNull() ? 0 : q.Fields(0)->AsLargeInt();
      q.Close();
      if (highest > 0) break;
    }
    // An empty table, or one with no positive key, leaves its generator untouched.
    if (highest <= 0) continue;
    AddLog(QStringLiteral("- ") + name, QStringLiteral("- ") + name);
    TIBGenerator_Tesk gen;
    gen.SetDatabase(&FDM->DstDat);
    gen.SetTransaction(&FDM->DstTrs);
    gen.SetGeneratorName(QStringLiteral("GEN_") + name);
    // The value passed is capped at the int maximum.
    gen.Increment(int(qMin<qint64>(highest, std::numeric_limits<int>::max())));
  }
  if (FDM->DstTrs.InTransaction()) FDM->DstTrs.CommitRetaining();
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
  TDM::CloseWith(FDM->SrcDat, FDM->SrcTrs);
}

void TfMain::SetDefaultSettings() {
  // Runs on both paths, migration and fresh installation.
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  TIBTable& t = FDM->DstTbl;
  t.SetTableName(QStringLiteral("SETTING"));
  t.Open();
  t.FetchAll();
  // Only the first row is edited.
  t.First();
  t.Edit();  // a fresh catalogue has no settings row yet: this makes it
  // The release is written on every run.
  t.FieldByName(QStringLiteral("SOFT_VERSION"))->SetAsString(PROV_SOFT_VERSION);
  // A zero delay becomes 60.
  if (t.FieldByName(QStringLiteral("SMTP_DELAY"))->AsInteger() == 0)
    t.FieldByName(QStringLiteral("SMTP_DELAY"))->SetAsInteger(60);
  // A zero delay becomes 5.
  if (t.FieldByName(QStringLiteral("SLIDESHOW_DELAY"))->AsInteger() == 0)
    t.FieldByName(QStringLiteral("SLIDESHOW_DELAY"))->SetAsInteger(5);
  // A size below 25 becomes 65: 20 becomes 65, while 30 stays 30.
  if (t.FieldByName(QStringLiteral("IMG_SIZE_DEF"))->AsInteger() < 25)
    t.FieldByName(QStringLiteral("IMG_SIZE_DEF"))->SetAsInteger(65);
  // A blank or all-space value becomes "T".
  if (delphi::Trim(t.FieldByName(QStringLiteral("SHOW_TIPS"))->AsString()).isEmpty())
    t.FieldByName(QStringLiteral("SHOW_TIPS"))->SetAsString(QStringLiteral("T"));
  t.Post();
  // The change is committed before the table and the connection are closed.
  FDM->DstTrs.CommitRetaining();
  t.Close();
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
}

}  // namespace prov
