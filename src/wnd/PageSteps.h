#pragma once
// A page built a few picture controls at each turn of the event loop, and
// the controls of the page left behind deleted the same way, so that a page
// of many pictures never holds the window up.
//
// The rules that keep one piece of work from running inside another:
// - A step never runs inside another step, nor inside anything a step calls
//   (a message it shows, a picture it asks for): a step due meanwhile runs
//   at a later turn.
// - Nothing a step does turns the event loop. A row the step refuses is told
//   once the step is over, from a turn of its own (Tell).
// - Any input (a key, a press, the wheel, a drop, a close) finishes the page
//   before it reaches its widget, so a command always acts on the whole
//   page. The watch that does it is removed at a later turn, never from
//   inside its own filter.
// - Saving finishes the page first; from inside a step nothing is saved
//   (the rows whose controls are not made yet would be deleted).
// - A new page drops what is left of the one before: the rows not made yet
//   and the messages not told yet are forgotten (a message is told only over
//   its own page), its controls hidden at once and deleted by later steps.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TMovingImage;

class TPageSteps : public QObject {
 public:
  // AMake makes the control of the next row of the page under way, ADone
  // ends a page whose rows all have their controls.
  TPageSteps(QObject* AOwner, std::function<void(int ARow)> AMake, std::function<void()> ADone);
  ~TPageSteps() override;

  // A page of ARows rows: the rows of the page before not made yet are
  // dropped. AAll makes every row now, otherwise for ABudgetMs (at least one).
  void Begin(int ARows, bool AAll, qint64 ABudgetMs);
  // Forgets the rows not made yet and the messages about the page not told yet.
  void Drop();
  bool Building() const { return FNext < FRows; }
  // A step is making controls now.
  bool InStep() const { return FInStep; }
  // Rows whose controls are still to be made.
  int RowsLeft() const { return FRows - FNext; }
  // Makes the page's remaining controls at once; nothing from inside a step
  // (that step goes on by itself).
  void Finish();
  // Controls of a page left behind: hidden at once, deleted by later steps.
  void Retire(const QList<TMovingImage*>& AControls);
  // A message about the page, shown once the step that found it is over,
  // unless another page is begun first.
  void Tell(const std::function<void()>& AShow);
  // Stops everything: nothing more is made, told or deleted by a step (the
  // controls retired are deleted now).
  void Stop();

 private:
  void Step(bool AAll, qint64 ABudgetMs);
  void Post();
  void Ended();
  void WatchInput(bool AOn);

  std::function<void(int)> FMake;
  std::function<void()> FDone;
  int FRows = 0, FNext = 0;
  bool FInStep = false;
  bool FPosted = false;
  bool FTelling = false;
  QObject* FInputWatch = nullptr;
  QList<QPointer<TMovingImage>> FRetired;
  QList<std::function<void()>> FTold;
};
