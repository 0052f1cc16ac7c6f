#pragma once
// Real catalogue files for tests: an empty database made in a folder with a
// page size, then a list of SQL statements run and committed one by one.
#include <QString>
#include <QStringList>
#include <QVariant>

// Creates fileName (which must not exist) and runs the statements; returns fileName.
QString CreateTestDatabase(const QString& fileName, const QStringList& statements = {}, int pageSize = 4096);
// Runs statements on an existing database, each committed.
void RunTestSql(const QString& fileName, const QStringList& statements);
// The statements of a script file as Provisioner reads them: line breaks
// removed, one statement per ";".
QStringList ReadSqlScript(const QString& fileName);
// The first column of the first row of a select, read through a connection
// of its own (so it sees committed work only); invalid when there is no row.
QVariant QueryTestScalar(const QString& fileName, const QString& select);
// Every row of a select, each column as text ("<null>" for a null), read the same way.
QList<QStringList> QueryTestRows(const QString& fileName, const QString& select);
// The project's catalogue structure script (assets/SQLINSTALL.SQL).
QStringList CatalogueScript();
