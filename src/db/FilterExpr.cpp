/*
 * Parses a filter text such as NAME = 'x' AND (AGE >= 18 OR AGE IS NULL) into a tree once, then
 * evaluates it against each row. The parser is recursive descent with one token of lookahead. OR
 * binds loosest, then AND, then NOT and parentheses, with comparisons at the leaves. Column names
 * are not resolved here: each distinct name, case ignored, gets an index in FNames. Evaluate asks
 * the caller's callback for the value at each index. Any syntax error raises EDatabaseError
 * quoting the whole text.
 */
#include "db/FilterExpr.h"

#include <QDate>
#include <QDateTime>
#include <vector>

#include "db/IBErrors.h"
#include "db/IBInternal.h"
#include "platform/Delphi.h"

// Or and And use a and b, Not uses a, and IsNull/IsNotNull read only the left operand. An operand
// is a column when its field index is >= 0; otherwise it is the literal value, a null QVariant for
// NULL.
struct TFilterExpr::Node {
  enum Kind { Or, And, Not, Compare, IsNull, IsNotNull } kind = Compare;
  std::unique_ptr<Node> a, b;
  // Compare: left and right operands
  enum Op { Eq, Ne, Lt, Gt, Le, Ge } op = Eq;
  int leftField = -1, rightField = -1;
  QVariant leftValue, rightValue;
};

namespace {

struct Token {
  enum Kind { End, Ident, String, Number, Op, LParen, RParen, Null, And, Or, Not, Is } kind = End;
  QString text;
};

class Parser {
 public:
  // Reading the first token here keeps FTok as the lookahead from the start. FNames is the
  // caller's list and fills up as columns are met.
  Parser(const QString& s, QStringList& names) : FText(s), FNames(names) { next(); }

  std::unique_ptr<TFilterExpr::Node> parse() {
    auto n = parseOr();
    // Leftover tokens, as in "A = 1 B", are an error rather than being ignored.
    if (FTok.kind != Token::End) fail();
    return n;
  }

 private:
  [[noreturn]] void fail() const {
    throw EDatabaseError(QStringLiteral("Filter expression incorrect: %1").arg(FText));
  }

  void next() {
    while (FPos < FText.size() && FText[FPos].isSpace()) ++FPos;
    FTok = Token();
    if (FPos >= FText.size()) return;
    const QChar c = FText[FPos];
    if (c == QLatin1Char('(')) { FTok.kind = Token::LParen; ++FPos; return; }
    if (c == QLatin1Char(')')) { FTok.kind = Token::RParen; ++FPos; return; }
    // Quoted strings use SQL doubling, so 'it''s' reads as it's. An unterminated quote raises.
    if (c == QLatin1Char('\'')) {
      QString v;
      ++FPos;
      for (;;) {
        if (FPos >= FText.size()) fail();
        if (FText[FPos] == QLatin1Char('\'')) {
          if (FPos + 1 < FText.size() && FText[FPos + 1] == QLatin1Char('\'')) {
            v += QLatin1Char('\'');
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        v += FText[FPos++];
      }
      FTok.kind = Token::String;
      FTok.text = v;
      return;
    }
    // Double quotes or brackets delimit a column name verbatim, so [Order Date] may contain
    // spaces. No escape is recognised inside.
    if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
      const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
      const int end = FText.indexOf(close, FPos + 1);
      if (end < 0) fail();
      FTok.kind = Token::Ident;
      FTok.text = FText.mid(FPos + 1, end - FPos - 1);
      FPos = end + 1;
      return;
    }
    // An operator is one of = < > ! optionally followed by = or >. This also forms pairs like =>
    // or >>, which parseComparison rejects; a lone ! raises.
    if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) {
      QString op(c);
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == QLatin1Char('=') || FText[FPos] == QLatin1Char('>'))) {
        op += FText[FPos];
        ++FPos;
      }
      if (op == QLatin1String("!")) fail();
      FTok.kind = Token::Op;
      FTok.text = op;
      return;
    }
    // A leading minus or dot belongs to a number only when a digit follows, so -5 and .5 are
    // numbers. Digits and dots are taken greedily, so 1.2.3 is one token, which then converts to
    // 0.
    if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && FPos + 1 < FText.size() && FText[FPos + 1].isDigit())) {
      const int start = FPos++;
      while (FPos < FText.size() && (FText[FPos].isDigit() || FText[FPos] == QLatin1Char('.'))) ++FPos;
      FTok.kind = Token::Number;
      FTok.text = FText.mid(start, FPos - start);
      return;
    }
    // Words may hold letters, digits, _, $ and dots, so T.NAME stays one identifier. AND, OR, NOT,
    // NULL and IS are keywords in any case, so a column with such a name needs quotes.
    if (c.isLetter() || c == QLatin1Char('_')) {
      const int start = FPos;
      while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('_') ||
                                     FText[FPos] == QLatin1Char('$') || FText[FPos] == QLatin1Char('.')))
        ++FPos;
      FTok.text = FText.mid(start, FPos - start);
      const QString up = FTok.text.toUpper();
      if (up == QLatin1String("AND")) FTok.kind = Token::And;
      else if (up == QLatin1String("OR")) FTok.kind = Token::Or;
      else if (up == QLatin1String("NOT")) FTok.kind = Token::Not;
      else if (up == QLatin1String("NULL")) FTok.kind = Token::Null;
      else if (up == QLatin1String("IS")) FTok.kind = Token::Is;
      else FTok.kind = Token::Ident;
      return;
    }
    fail();
  }

  // Chains fold to the left: A OR B OR C becomes (A OR B) OR C.
  std::unique_ptr<TFilterExpr::Node> parseOr() {
    auto left = parseAnd();
    while (FTok.kind == Token::Or) {
      next();
      auto n = std::make_unique<TFilterExpr::Node>();
      n->kind = TFilterExpr::Node::Or;
      n->a = std::move(left);
      n->b = parseAnd();
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<TFilterExpr::Node> parseAnd() {
    auto left = parseNot();
    while (FTok.kind == Token::And) {
      next();
      auto n = std::make_unique<TFilterExpr::Node>();
      n->kind = TFilterExpr::Node::And;
      n->a = std::move(left);
      n->b = parseNot();
      left = std::move(n);
    }
    return left;
  }

  // NOT recurses into itself, so NOT NOT A is allowed. A parenthesised group starts again at OR.
  std::unique_ptr<TFilterExpr::Node> parseNot() {
    if (FTok.kind == Token::Not) {
      next();
      auto n = std::make_unique<TFilterExpr::Node>();
      n->kind = TFilterExpr::Node::Not;
      n->a = parseNot();
      return n;
    }
    if (FTok.kind == Token::LParen) {
      next();
      auto n = parseOr();
      if (FTok.kind != Token::RParen) fail();
      next();
      return n;
    }
    return parseComparison();
  }

  // An operand: a column (field index) or a literal value.
  void operand(int* field, QVariant* value) {
    // Repeated names share one index. The loop keeps the last case-insensitive match, and a new
    // name is appended. So in B > 1 AND A = B, B gets 0 and A gets 1.
    switch (FTok.kind) {
      case Token::Ident: {
        int idx = -1;
        for (int i = 0; i < FNames.size(); ++i)
          if (FNames[i].compare(FTok.text, Qt::CaseInsensitive) == 0) idx = i;
        if (idx < 0) {
          FNames << FTok.text;
          idx = int(FNames.size()) - 1;
        }
        *field = idx;
        break;
      }
      case Token::String: *value = FTok.text; break;
      // A number of digits only becomes a qlonglong; one containing a dot becomes a double.
      case Token::Number: {
        bool ok = false;
        const qlonglong v = FTok.text.toLongLong(&ok);
        *value = ok ? QVariant(v) : QVariant(FTok.text.toDouble());
        break;
      }
      case Token::Null: *value = QVariant(); break;
      default: fail();
    }
    next();
  }

  std::unique_ptr<TFilterExpr::Node> parseComparison() {
    auto n = std::make_unique<TFilterExpr::Node>();
    operand(&n->leftField, &n->leftValue);
    // IS [NOT] NULL completes the node with only the left operand.
    if (FTok.kind == Token::Is) {
      next();
      bool neg = false;
      if (FTok.kind == Token::Not) {
        neg = true;
        next();
      }
      if (FTok.kind != Token::Null) fail();
      next();
      n->kind = neg ? TFilterExpr::Node::IsNotNull : TFilterExpr::Node::IsNull;
      return n;
    }
    if (FTok.kind != Token::Op) fail();
    const QString op = FTok.text;
    if (op == QLatin1String("=")) n->op = TFilterExpr::Node::Eq;
    else if (op == QLatin1String("<>") || op == QLatin1String("!=")) n->op = TFilterExpr::Node::Ne;
    else if (op == QLatin1String("<")) n->op = TFilterExpr::Node::Lt;
    else if (op == QLatin1String(">")) n->op = TFilterExpr::Node::Gt;
    else if (op == QLatin1String("<=")) n->op = TFilterExpr::Node::Le;
    else if (op == QLatin1String(">=")) n->op = TFilterExpr::Node::Ge;
    else fail();
    next();
    operand(&n->rightField, &n->rightValue);
    n->kind = TFilterExpr::Node::Compare;
    return n;
  }

  QString FText;
  QStringList& FNames;
  int FPos = 0;
  Token FTok;
};

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool isNumeric(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    // Bool counts as numeric, so true compares as 1.
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

// < 0, 0, > 0; ok = false when the values cannot be compared.
int compareValues(const QVariant& a, const QVariant& b, bool* ok) {
  *ok = true;
  // If either side is a number, both are compared as doubles with text parsed. So AGE = '18'
  // matches 18, while AGE = 'abc' makes the values incomparable.
  if (isNumeric(a) || isNumeric(b)) {
    bool oka = true, okb = true;
    const double x = isNumeric(a) ? a.toDouble() : delphi::StrToFloatDef(a.toString(), 0, &oka);
    const double y = isNumeric(b) ? b.toDouble() : delphi::StrToFloatDef(b.toString(), 0, &okb);
    if (!oka || !okb) {
      *ok = false;
      return 0;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Otherwise a QDate or QDateTime on either side turns both into dates, parsing the text side. A
  // plain QDate counts as midnight.
  auto asDateTime = [](const QVariant& v, bool* good) -> QDateTime {
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    return ibint::ParseDateTime(v.toString(), good);
  };
  const bool dateA = a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime;
  const bool dateB = b.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDateTime;
  if (dateA || dateB) {
    bool oka = true, okb = true;
    const QDateTime x = asDateTime(a, &oka), y = asDateTime(b, &okb);
    if (!oka || !okb) {
      *ok = false;
      return 0;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Anything else compares as case-sensitive text, so 'a' and 'A' differ.
  return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
}

bool eval(const TFilterExpr::Node& n, const std::function<QVariant(int)>& value) {
  switch (n.kind) {
    // OR and AND stop early, so the right subtree's columns are not fetched when the left side
    // decides.
    case TFilterExpr::Node::Or: return eval(*n.a, value) || eval(*n.b, value);
    case TFilterExpr::Node::And: return eval(*n.a, value) && eval(*n.b, value);
    case TFilterExpr::Node::Not: return !eval(*n.a, value);
    case TFilterExpr::Node::IsNull:
    case TFilterExpr::Node::IsNotNull: {
      const QVariant v = n.leftField >= 0 ? value(n.leftField) : n.leftValue;
      const bool null = isNull(v);
      return n.kind == TFilterExpr::Node::IsNull ? null : !null;
    }
    case TFilterExpr::Node::Compare: {
      const QVariant l = n.leftField >= 0 ? value(n.leftField) : n.leftValue;
      const QVariant r = n.rightField >= 0 ? value(n.rightField) : n.rightValue;
      // A NULL operand makes every comparison false, <> included. Only IS NULL and IS NOT NULL
      // test for NULL.
      if (isNull(l) || isNull(r)) return false;
      bool ok = true;
      const int c = compareValues(l, r, &ok);
      // Incomparable values count as different: only <> holds.
      if (!ok) return n.op == TFilterExpr::Node::Ne;
      switch (n.op) {
        case TFilterExpr::Node::Eq: return c == 0;
        case TFilterExpr::Node::Ne: return c != 0;
        case TFilterExpr::Node::Lt: return c < 0;
        case TFilterExpr::Node::Gt: return c > 0;
        case TFilterExpr::Node::Le: return c <= 0;
        case TFilterExpr::Node::Ge: return c >= 0;
      }
    }
  }
  return false;
}

}  // namespace

TFilterExpr::TFilterExpr(const QString& text) {
  Parser p(text, FNames);
  // Afterwards FNames holds each column name the text mentions, at the index Evaluate's callback
  // receives.
  FRoot = p.parse();
}

TFilterExpr::~TFilterExpr() = default;

// The constructor either throws or leaves a tree, so FRoot is used here without a check.
bool TFilterExpr::Evaluate(const std::function<QVariant(int)>& value) const { return eval(*FRoot, value); }
