// The icons of the listed entries' types, from the desktop's icon theme.
//
// A type's icon follows its MIME type, found by the entry's extension; the
// game's own kinds, which no MIME database knows, take the generic icon the
// kinds table names for what they hold (sound, text, document, data). Where the theme has neither,
// the style's file icon stands in. Each icon is made once per type.
#pragma once

#include <QIcon>
#include <QStringList>

namespace shx {

struct ListedRow;

// The icon of the row's type; never null. Call it on the windows' thread.
QIcon TypeIcon(const ListedRow& row);
// The names the theme is asked for, in turn, for the row's type icon.
QStringList TypeIconNames(const ListedRow& row);

} // namespace shx
