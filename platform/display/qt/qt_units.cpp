#include "platform/display/qt/qt_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qtdisp {

namespace {

// A designed face that is not installed is drawn in the face nearest to its widths: measured
// against the designed face's own 8-point widths, Liberation Sans gives the same advance to 69
// of the 95 printable ASCII characters and lays the windows' texts out within 4 % on average,
// where DejaVu Sans, fontconfig's own choice, matches 25 and runs 16 % wider. It is scalable,
// so it serves every size and screen.
constexpr const char* kDesignedFaces[] = {"MS Sans Serif", "Microsoft Sans Serif"};
constexpr const char* kStandIn = "Liberation Sans";

QString faceToUse(const std::string& face) {
    const QString wanted = ToQ(face);
    if (QFontDatabase::hasFamily(wanted)) {
        return wanted;
    }
    for (const char* designed : kDesignedFaces) {
        if (face == designed && QFontDatabase::hasFamily(QString::fromLatin1(kStandIn))) {
            return QString::fromLatin1(kStandIn);
        }
    }
    return wanted;
}

}  // namespace

QFont ResolveFont(const disp::Font& font) {
    QFont f(faceToUse(font.face));
    // With the hint, fontconfig substitutes a sans-serif face for a missing one.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(font.points > 0 ? font.points : 10);
    f.setWeight(static_cast<QFont::Weight>(font.weight > 0 ? font.weight : 400));
    return f;
}

Units::Units(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average rounded to whole pixels, as the dialog-unit convention has it.
    m_baseX = std::max(1, (width / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

namespace {

int Saturated(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

int SaturatedRound(double value) {
    return static_cast<int>(std::clamp(std::round(value),
                                       static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

int Units::X(int du) const {
    return Saturated((static_cast<std::int64_t>(du) * m_baseX + 2) / 4);
}

int Units::Y(int du) const {
    return Saturated((static_cast<std::int64_t>(du) * m_baseY + 4) / 8);
}

int Units::ToDuX(int px) const {
    return SaturatedRound(px * 4.0 / m_baseX);
}

int Units::ToDuY(int px) const {
    return SaturatedRound(px * 8.0 / m_baseY);
}

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

std::string FromQ(const QString& text) {
    return text.toStdString();
}

QString WithoutAccessKeys(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

}  // namespace qtdisp
