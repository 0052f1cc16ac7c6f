#pragma once
// A catalogue as an installation leaves it: PICTAVO.GDB in the test's program
// folder, built from the project's structure script, with its settings row.
#include <QString>
#include <QStringList>

class TTestEnv;
class TDM;
class TIBDatabase;
class TIBTransaction;

// Creates the catalogue (and nothing else: THUMBNAILS.GDB is left to the data
// module); extra statements run after the script. Returns its file name.
QString MakeTestCatalogue(TTestEnv& env, const QStringList& extra = {},
                          const QString& version = QStringLiteral("2007b"));

// Rows of the thumbnail cache file. The data module's table object holds one
// key at a time, so its own row count says nothing about the file.
int CountThumbnailRows(TDM& dm);

// The integer a one-value statement (a COUNT) gives in that transaction.
int QueryCount(TIBDatabase& db, TIBTransaction& tr, const QString& sql);

// Runs the statements one after the other in that transaction and commits
// them (retaining), as a user's change behind the tables' backs.
void ExecCommitted(TIBDatabase& db, TIBTransaction& tr, const QStringList& sqls);
