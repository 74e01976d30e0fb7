#include "browser/entry_icons.h"

#include "browser/entry_model.h"
#include "core/entry_listing.h"

#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

#include <cstring>
#include <string_view>
#include <vector>

namespace shx {

namespace {

// The extensions kept apart for rows of type "File": beyond them such rows
// share one icon, so a listing of many made-up extensions stays small.
constexpr qsizetype MaxOtherExtensions = 256;

// The game's own types, by extension: what each holds decides its icon.
const char* const GameTypeIcons[][3] = {
    {"trn", "application-x-generic", "x-office-document"},
    {"pwf", "audio-x-generic", "audio-x-generic"},
    {"dbf", "text-x-generic", "text-x-generic"},
    {"bms", "x-office-document", "application-x-generic"},
    {"mis", "text-x-script", "text-x-generic"},
    {"bin", "application-x-generic", "x-office-document"},
    {"3di", "application-x-generic", "x-office-document"},
    {"def", "text-x-generic", "text-x-generic"},
    {"anm", "video-x-generic", "application-x-generic"},
};

QIcon StyleFileIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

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
    const QMimeType mime = database.mimeTypeForFile(QStringLiteral("entry.") + extension,
                                                    QMimeDatabase::MatchExtension);
    return {mime.iconName(), mime.genericIconName()};
}

QStringList TableTypeIconNames(int type) {
    const char* ext = ExtensionTable()[static_cast<size_t>(type)].Ext;
    for (const auto& game : GameTypeIcons)
        if (std::strcmp(game[0], ext) == 0)
            return {QString::fromLatin1(game[1]), QString::fromLatin1(game[2])};
    return MimeIconNames(QString::fromLatin1(ext));
}

const QString ZeroSizeIconName = QStringLiteral("application-x-zerosize");

// The extension as the type table reads it: at most three characters after
// the first ".", ASCII lower case.
QString ExtensionOf(const TListRow& row) {
    const std::string_view name = ShownName(row);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return {};
    return QString::fromLatin1(name.substr(dot + 1, 3)).toLower();
}

const QIcon& TableTypeIcon(int type) {
    static std::vector<QIcon> icons;
    if (icons.empty())
        for (size_t type = 0; type < ExtensionTable().size(); ++type)
            icons.push_back(ThemeIcon(TableTypeIconNames(static_cast<int>(type))));
    return icons[static_cast<size_t>(type)];
}

const QIcon& EmptySpaceIcon() {
    // A blank page: the space holds nothing to show.
    static const QIcon icon = ThemeIcon({ZeroSizeIconName});
    return icon;
}

QIcon OtherFileIcon(const TListRow& row) {
    static QHash<QString, QIcon> icons;
    static const QIcon unknown = ThemeIcon(MimeIconNames(QString()));
    const QString extension = ExtensionOf(row);
    if (extension.isEmpty())
        return unknown;
    if (const auto found = icons.constFind(extension); found != icons.constEnd())
        return *found;
    if (icons.size() >= MaxOtherExtensions)
        return unknown;
    return *icons.insert(extension, ThemeIcon(MimeIconNames(extension)));
}

} // namespace

QStringList TypeIconNames(const TListRow& row) {
    if (row.Empty)
        return {ZeroSizeIconName};
    if (row.Type >= 0)
        return TableTypeIconNames(row.Type);
    return MimeIconNames(ExtensionOf(row));
}

QIcon TypeIcon(const TListRow& row) {
    if (row.Empty)
        return EmptySpaceIcon();
    if (row.Type >= 0)
        return TableTypeIcon(row.Type);
    return OtherFileIcon(row);
}

} // namespace shx
