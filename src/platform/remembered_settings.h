// What the windows remember from one run to the next: their places and sizes,
// the browser's view, the last extraction folder and the recent game folders.
//
// Nothing is remembered until the program body gives a store: the windows
// work the same without one (as in their tests), starting from their own
// defaults each time.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;
class QWidget;

namespace shx {

// The store the windows read and write; null while none is set.
QSettings* RememberedSettings();
// Gives the windows a store (null: nothing is remembered from now on).
void SetRememberedSettings(std::unique_ptr<QSettings> store);

// A remembered value, or fallback without a store or value.
QVariant Remembered(const QString& key, const QVariant& fallback = {});
// Keeps value under key; nothing without a store.
void Remember(const QString& key, const QVariant& value);

// A window's place and size, kept under its object name; a place restored
// comes back inside the screen it lands on (see screen_places.h).
void RestorePlace(QWidget& window);
void RememberPlace(const QWidget& window);

// The recent game folders, most recent first, at most MaxRecentFolders.
inline constexpr int MaxRecentFolders = 8;
QStringList RecentFolders();
// Puts folder first among the recent ones (once, dropping the oldest beyond
// the limit).
void AddRecentFolder(const QString& folder);

} // namespace shx
