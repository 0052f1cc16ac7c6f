#pragma once
// Realistic input for the bench programs: catalogues filled the way users
// fill them and photographs made by ImageMagick.
//
// A catalogue of APictures pictures has 1,000 albums; the first holds 1,000
// pictures (100 pages of 10) whose files are BenchAlbumFile(1..1000); the
// other albums share the rest, 10 pictures a page. It is made once from the
// project's structure script by one EXECUTE BLOCK and kept in
// $TMPDIR/pictavo-bench between runs; each bench works on a copy in its own
// program folder.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class TTestEnv;

constexpr int BENCH_ALBUMS = 1000, BENCH_BIG_ALBUM_PICTURES = 1000;

// Copies the catalogue of APictures pictures (made when missing) into
// env's program folder as its PICTAVO.GDB; the key generators stand past
// its rows. Returns the file name.
QString InstallBenchCatalogue(TTestEnv& env, int APictures);

// Runs one statement (a fill block) on the catalogue file AFile and commits.
void RunOnCatalogue(const QString& AFile, const QString& ASQL);

// The stored file name of picture AIndex (1-based) of the first album.
QString BenchAlbumFile(int AIndex);

// ACount photographs of ASize (ImageMagick plasma scenes with grain, saved
// as the program stores pictures: quality 90, full colour), made once into
// $TMPDIR/pictavo-bench; returns their paths.
QStringList BenchPhotos(int ACount, const QSize& ASize);

// ACount camera photographs, every other one of 4000 x 3000 and of
// 6000 x 4000 (plasma scenes enlarged, with grain; quality 90), made once
// into $TMPDIR/pictavo-bench; returns their paths.
QStringList BenchCameraPhotos(int ACount);

// ACount distinct camera photographs of 4000 x 3000, each with its own
// content (a synthetic scene shifted and tinted its own way) and a camera's
// EXIF block (make, model, orientation, times, exposure), saved as a camera
// saves them (quality 90, half-resolution colour). Made once, on several
// threads, into AFolder ($TMPDIR/pictavo-bench/photos unless given), which
// keeps them for the next run; returns their paths.
QStringList BenchDistinctCameraPhotos(int ACount, const QString& AFolder = QString());

// Puts the first album's 1,000 files into the images folder: links to
// BenchPhotos(APhotos, ASize), or to APhotos in turn, each file its own name.
void LinkBenchAlbumFiles(int APhotos, const QSize& ASize);
void LinkBenchAlbumFiles(const QStringList& APhotos);

// A bench's program folder on the catalogue of APictures pictures: the
// machine key of an English installation, the catalogue installed
// (InstallBenchCatalogue) and the first album's files linked to APhotos
// photographs of ASize (LinkBenchAlbumFiles). Returns the catalogue's file.
QString SetUpBenchFolder(TTestEnv& env, int APictures, int APhotos, const QSize& ASize);

// The catalogue sizes named on a bench's command line, ADefault when none.
QList<int> BenchSizes(int argc, char** argv, const QList<int>& ADefault);
