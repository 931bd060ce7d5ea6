#include "Fonts.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <QStyle>
#include <QStyleFactory>

namespace ui::qt {

namespace {

QString FindFontFamily() {
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(QStringLiteral("Tahoma"))) return QStringLiteral("Tahoma");
    // Debian's fonts-wine ships a Tahoma with Cyrillic outside fontconfig's folders.
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf"}) {
        if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        if (!families.isEmpty()) return families.first();
    }
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"}) {
        const QString f = QString::fromLatin1(family);
        if (installed.contains(f) && QFontDatabase::writingSystems(f).contains(QFontDatabase::Cyrillic)) return f;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

int PixelSize(tk::FontSize size) {
    switch (size) {
    case tk::FontSize::Large: return 32;
    case tk::FontSize::Medium: return 24;
    case tk::FontSize::Normal: break;
    }
    return 11;
}

}  // namespace

QString WindowFontFamily() {
    static const QString family = FindFontFamily();
    return family;
}

QFont WindowFont(tk::FontSize size) {
    QFont f(WindowFontFamily());
    f.setPixelSize(PixelSize(size));
    return f;
}

// The design's text height comes from the font's Windows ascent and descent, while Qt may
// use the smaller typographic ones (wine's Tahoma asks for those), which would leave every
// label short and its text a little high.
QMargins DesignTextPadding(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    if (!raw.isValid() || os2.size() < 78 || raw.unitsPerEm() <= 0) return {};
    auto u16 = [&os2](int at) { return (static_cast<uint8_t>(os2[at]) << 8) | static_cast<uint8_t>(os2[at + 1]); };
    const double px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const int winAscent = qRound(px * u16(74) / raw.unitsPerEm());
    const int winDescent = qRound(px * u16(76) / raw.unitsPerEm());
    const QFontMetrics m(font);
    return {0, std::max(0, winAscent - m.ascent()), 0, std::max(0, winDescent - m.descent())};
}

void PrepareApplication() {
    // One style everywhere: the layout is in fixed pixels, so it must not follow a desktop theme.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setFont(WindowFont(tk::FontSize::Normal));
}

}  // namespace ui::qt
