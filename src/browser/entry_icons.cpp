/*
 * Picks the icon shown for each listed row. Empty-space rows get the zero-size theme icon. Rows
 * with a known kind (Type at least 0) get a per-kind icon, built once for the whole kinds table.
 * All other rows get their extension's MIME icon, cached per lower-case extension. Every lookup
 * goes through ThemeIcon, which falls back to the style's file icon, and TypeIconNames gives the
 * same name lists in the same case order without building icons.
 */
#include "browser/entry_icons.h"

#include "browser/entry_model.h"
#include "core/entry_kinds.h"

#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

#include <string_view>
#include <vector>

namespace shx {

namespace {

// The extensions kept apart for rows of type "File": beyond them such rows
// share one icon, so a listing of many made-up extensions stays small.
constexpr qsizetype MaxOtherExtensions = 256;

QIcon StyleFileIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

// The first name the theme resolves wins, so an empty list, or one whose names are all missing,
// ends at the style's file icon.
QIcon ThemeIcon(const QStringList& names) {
    for (const QString& name : names) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return StyleFileIcon();
}

QStringList MimeIconNames(const QString& extension) {
    static const QMimeDatabase database;
    // Only the extension decides the match, so any fixed stem before it works; an empty extension
    // gives whatever type the database picks for "entry.".
    const QMimeType mime = database.mimeTypeForFile(QStringLiteral("entry.") + extension,
                                                    QMimeDatabase::MatchExtension);
    // The specific icon name goes first and the generic one second, so ThemeIcon falls back from
    // one to the other.
    return {mime.iconName(), mime.genericIconName()};
}

QStringList KindIconNames(int type) {
    // Precondition: type is a valid index into EntryKinds().
    const EntryKind& kind = EntryKinds()[static_cast<size_t>(type)];
    if (kind.IconNames[0])
        return {QString::fromLatin1(kind.IconNames[0]), QString::fromLatin1(kind.IconNames[1])};
    // Kinds that name no icons use the MIME icons of their first listed extension, so such a kind
    // needs at least one extension.
    const std::string_view ext = kind.Extensions.front();
    return MimeIconNames(QString::fromLatin1(ext.data(), static_cast<qsizetype>(ext.size())));
}

const QString ZeroSizeIconName = QStringLiteral("application-x-zerosize");

// The extension as the kinds table reads it, ASCII lower case.
QString ExtensionOf(const ListedRow& row) {
    const std::string_view ext = KindExtension(ShownName(row));
    return QString::fromLatin1(ext.data(), static_cast<qsizetype>(ext.size())).toLower();
}

const QIcon& KindIcon(int type) {
    static std::vector<QIcon> icons;
    // Filled on the first call with one icon per kind, in table order; later calls only index it.
    if (icons.empty())
        for (size_t type = 0; type < EntryKinds().size(); ++type)
            icons.push_back(ThemeIcon(KindIconNames(static_cast<int>(type))));
    return icons[static_cast<size_t>(type)];
}

const QIcon& EmptySpaceIcon() {
    // A blank page: the space holds nothing to show.
    static const QIcon icon = ThemeIcon({ZeroSizeIconName});
    return icon;
}

QIcon OtherFileIcon(const ListedRow& row) {
    static QHash<QString, QIcon> icons;
    static const QIcon unknown = ThemeIcon(MimeIconNames(QString()));
    const QString extension = ExtensionOf(row);
    if (extension.isEmpty())
        return unknown;
    if (const auto found = icons.constFind(extension); found != icons.constEnd())
        return *found;
    // Once 256 extensions are cached, a new extension gets the shared unknown icon while cached
    // ones keep their own.
    if (icons.size() >= MaxOtherExtensions)
        return unknown;
    return *icons.insert(extension, ThemeIcon(MimeIconNames(extension)));
}

} // namespace

QStringList TypeIconNames(const ListedRow& row) {
    if (row.Empty)
        return {ZeroSizeIconName};
    if (row.Type >= 0)
        return KindIconNames(row.Type);
    return MimeIconNames(ExtensionOf(row));
}

QIcon TypeIcon(const ListedRow& row) {
    if (row.Empty)
        return EmptySpaceIcon();
    if (row.Type >= 0)
        return KindIcon(row.Type);
    return OtherFileIcon(row);
}

} // namespace shx
