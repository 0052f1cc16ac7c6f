#pragma once
// The filter texts of datasets: comparisons of a column with a literal
// joined by AND, OR, NOT and parentheses ("PAGEALBUM_KEY = '3'",
// "(ALBUM_KEY = 5)", "NAME <> 'x' AND ORDER >= 2", "DESCRIPTION IS NULL").
// Evaluated on rows in memory; a column compares as its own type, the
// literal converted to it; texts compare case-sensitively.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TFilterExpr {
 public:
  // Raises EDatabaseError on a text it cannot read.
  explicit TFilterExpr(const QString& text);
  ~TFilterExpr();
  // The column names the expression uses; Evaluate asks for them by index.
  const QStringList& FieldNames() const { return FNames; }
  bool Evaluate(const std::function<QVariant(int)>& value) const;

  struct Node;

 private:
  QStringList FNames;
  std::unique_ptr<Node> FRoot;
};
