// The database steps of the set-up sequence.
#include <QFile>

#include "lib/app/AppServices.h"
#include "lib/app/IBGenerator_Tesk.h"
#include "lib/app/PassCode.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/TextCodec.h"
#include "provisioner/ProvData.h"
#include "provisioner/ProvMain.h"

namespace prov {

void TfMain::CreateStructure() {
  AddLog(QStringLiteral("Creating database structure..."), QStringLiteral("Création de la structure des données..."));
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  QFile f(FindNameNoCase(Folder(), QStringLiteral("SQLINSTALL.SQL")));
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(("Cannot open the structure script " + f.fileName() + ": " + f.errorString()).toStdString());
  const QStringList statements = SplitSqlScript(textcodec::Decode(f.readAll()));
  for (const QString& line : statements) {
    if (!FDM->DstTrs.InTransaction()) FDM->DstTrs.StartTransaction();
    FDM->DstSql.SetSQL(line);
    FDM->DstSql.ExecQuery();
    FDM->DstSql.Close();
    if (FDM->DstTrs.InTransaction()) FDM->DstTrs.CommitRetaining();
  }
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
}

void TfMain::IntegrateLibraries() {
  AddLog(QStringLiteral("Libraries integration..."), QStringLiteral("Intégration des librairies..."));
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  TIBTable& t = FDM->DstTbl;
  auto reload = [&](const QString& table) {
    t.Close();
    t.SetTableName(table);
    t.EmptyTable();
    t.Open();
  };
  auto commit = [&] {
    if (FDM->DstTrs.InTransaction()) FDM->DstTrs.CommitRetaining();
  };
  // Each library is loaded whatever became of the one before.
  try {
    AddLog(QStringLiteral("- Dictionary"), QStringLiteral("- Dictionnaire"));
    reload(QStringLiteral("DICTIONARY"));
    gQivLang.SetLanguageTable(&t, &FDM->DstTrs, QStringLiteral("DICT_KEY"), QStringLiteral("TEXTFRENCH"),
                              QStringLiteral("TEXTENGLISH"), QStringLiteral("CONTROLTYPE"),
                              QStringLiteral("CONTROLNAME"));
    gQivLang.ImpDictFromFile(FindNameNoCase(Folder(), QStringLiteral("pictavo.dic")));
    gQivLang.ClearLanguageTable();
    commit();
  } catch (const std::exception& e) {
    gQivLang.ClearLanguageTable();
    memLog->appendPlainText(QString::fromUtf8(e.what()));
  }
  try {
    AddLog(QStringLiteral("- Templates"), QStringLiteral("- Modèles de présentations"));
    reload(QStringLiteral("TPL"));
    ImportTableData(&t, FindNameNoCase(Folder(), QStringLiteral("tpl.dic")), QStringLiteral("TPL_KEY"));
    commit();
  } catch (const std::exception& e) {
    memLog->appendPlainText(QString::fromUtf8(e.what()));
  }
  try {
    AddLog(QStringLiteral("- Templates Details"), QStringLiteral("- Éléments des modèles"));
    reload(QStringLiteral("TPLELE"));
    ImportTableData(&t, FindNameNoCase(Folder(), QStringLiteral("tplele.dic")),
                    QStringLiteral("TPLELE_TPL_KEY;TPLELE_KEY"));
    commit();
  } catch (const std::exception& e) {
    memLog->appendPlainText(QString::fromUtf8(e.what()));
  }
  t.Close();
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
}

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
    src.FetchAll();
    dst.SetTableName(name);
    dst.Open();
    const bool album = delphi::SameText(name, QStringLiteral("ALBUM"));
    for (src.First(); !src.Eof(); src.Next()) {
      dst.Append();
      for (int i = 0; i < src.FieldCount(); ++i) {
        TField* from = src.Fields(i);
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
    FDM->DstTrs.CommitRetaining();
    src.Close();
    dst.Close();
  }
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
  TDM::CloseWith(FDM->SrcDat, FDM->SrcTrs);
}

void TfMain::InitGenerators() {
  AddLog(QStringLiteral("Initialization of generators..."), QStringLiteral("Initialisation des générateurs..."));
  TDM::OpenWith(FDM->SrcDat, FDM->SrcTrs);
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  QStringList tables, oldTables;
  FDM->DstDat.GetTableNames(tables);
  FDM->SrcDat.GetTableNames(oldTables);
  TIBTable& t = FDM->DstTbl;
  for (const QString& name : tables) {
    if (FLibraryTables.contains(name, Qt::CaseInsensitive) || name.contains(QLatin1String("EMAIL"), Qt::CaseInsensitive))
      continue;
    t.SetTableName(name);
    t.Open();
    t.FetchAll();
    t.First();
    auto isKey = [&](int i) {
      if (i >= t.FieldCount()) return false;
      TField* f = t.Fields(i);
      const bool integer = f->DataType() == TFieldType::Integer || f->DataType() == TFieldType::Smallint ||
                           f->DataType() == TFieldType::Largeint;
      return integer && !t.IsEmpty() && f->AsLargeInt() > 0;
    };
    QString keyColumn;
    if (isKey(0))
      keyColumn = t.Fields(0)->FieldName();
    else if (isKey(1))
      keyColumn = t.Fields(1)->FieldName();
    t.Close();
    if (keyColumn.isEmpty() || !oldTables.contains(name, Qt::CaseInsensitive)) continue;
    AddLog(QStringLiteral("- ") + name, QStringLiteral("- ") + name);
    TIBQuery& q = FDM->qGenInit;
    q.SetSQL(QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"%2\"").arg(name, keyColumn));
    q.Open();
    q.FetchAll();
    q.Last();
    const int highest = q.FieldByName(keyColumn)->AsInteger();
    q.Close();
    TIBGenerator_Tesk gen;
    gen.SetDatabase(&FDM->DstDat);
    gen.SetTransaction(&FDM->DstTrs);
    gen.SetGeneratorName(QStringLiteral("GEN_") + name);
    gen.Increment(highest);
  }
  if (FDM->DstTrs.InTransaction()) FDM->DstTrs.CommitRetaining();
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
  TDM::CloseWith(FDM->SrcDat, FDM->SrcTrs);
}

void TfMain::SetDefaultSettings() {
  TDM::OpenWith(FDM->DstDat, FDM->DstTrs);
  TIBTable& t = FDM->DstTbl;
  t.SetTableName(QStringLiteral("SETTING"));
  t.Open();
  t.FetchAll();
  t.First();
  t.Edit();  // a fresh catalogue has no settings row yet: this makes it
  t.FieldByName(QStringLiteral("SOFT_VERSION"))->SetAsString(PROV_SOFT_VERSION);
  if (t.FieldByName(QStringLiteral("SMTP_DELAY"))->AsInteger() == 0)
    t.FieldByName(QStringLiteral("SMTP_DELAY"))->SetAsInteger(60);
  if (t.FieldByName(QStringLiteral("SLIDESHOW_DELAY"))->AsInteger() == 0)
    t.FieldByName(QStringLiteral("SLIDESHOW_DELAY"))->SetAsInteger(5);
  if (t.FieldByName(QStringLiteral("IMG_SIZE_DEF"))->AsInteger() < 25)
    t.FieldByName(QStringLiteral("IMG_SIZE_DEF"))->SetAsInteger(65);
  if (delphi::Trim(t.FieldByName(QStringLiteral("SHOW_TIPS"))->AsString()).isEmpty())
    t.FieldByName(QStringLiteral("SHOW_TIPS"))->SetAsString(QStringLiteral("T"));
  t.Post();
  FDM->DstTrs.CommitRetaining();
  t.Close();
  TDM::CloseWith(FDM->DstDat, FDM->DstTrs);
}

}  // namespace prov
