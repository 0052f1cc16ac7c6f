#pragma once
// The editor's command glyphs, drawn in code so the tool bars read the same
// on every desktop.
#include <QIcon>
#include <QString>

// The glyph of the editor action named AActionName; a null icon for an
// action without one.
QIcon EditorIcon(const QString& AActionName);
