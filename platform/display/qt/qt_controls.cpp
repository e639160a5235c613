#include "platform/display/qt/qt_controls.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "platform/display/keys.h"

namespace qtdisp {
namespace {

// Keys with a code of their own beside letters, digits and function keys.
constexpr std::pair<int, int> kNamedKeys[] = {
    {Qt::Key_Return, disp::kKeyEnter},
    {Qt::Key_Enter, disp::kKeyEnter},
    {Qt::Key_Escape, disp::kKeyEscape},
    {Qt::Key_Tab, disp::kKeyTab},
    {Qt::Key_Backtab, disp::kKeyTab},
    {Qt::Key_Backspace, 8},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, disp::kKeyPageUp},
    {Qt::Key_PageDown, disp::kKeyPageDown},
    {Qt::Key_End, disp::kKeyEnd},
    {Qt::Key_Home, disp::kKeyHome},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, disp::kKeyUp},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, disp::kKeyDown},
    {Qt::Key_Insert, disp::kKeyInsert},
    {Qt::Key_Delete, disp::kKeyDelete},
    {Qt::Key_Menu, disp::kKeyAppsMenu},
};

// Ranges work by offset, so F5 is 112 + 4 = 116, and a letter has one code for both cases. 0 means
// no code, as for Shift pressed alone.
int baseCode(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return 'A' + (key - Qt::Key_A);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return '0' + (key - Qt::Key_0);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return 112 + (key - Qt::Key_F1);
    }
    const auto* named = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                     [key](const auto& k) { return k.first == key; });
    return named == std::end(kNamedKeys) ? 0 : named->second;
}

}  // namespace

int KeyCode(const QKeyEvent& event) {
    const int code = baseCode(event.key());
    if (code == 0) {
        return 0;
    }
    int result = code;
    const Qt::KeyboardModifiers mods = event.modifiers();
    // Qt reports Shift+Tab as a key of its own, Key_Backtab; the table makes it Tab, and Shift is
    // added here once, whether or not the modifier is set too.
    if ((mods & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab) {
        result += disp::kShift;
    }
    if (mods & Qt::ControlModifier) {
        result += disp::kCtrl;
    }
    // Alt+F4 gives 115 + 1024 = 1139.
    if (mods & Qt::AltModifier) {
        result += 0x400;
    }
    return result;
}

namespace {

// A stock icon as drawn on the palette of the moment: on a dark one (the buttons' text lighter
// than the buttons) edged in the buttons' text colour, as its dark strokes would vanish there.
class OnPalette : public QIconEngine {
public:
    explicit OnPalette(QIcon pixels) : m_pixels(std::move(pixels)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return onPalette(m_pixels.pixmap(size, 1.0, mode, state), 1);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return onPalette(m_pixels.pixmap(size, scale, mode, state),
                         std::max(1, static_cast<int>(std::lround(scale))));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_pixels.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_pixels.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new OnPalette(m_pixels); }

private:
    static QPixmap onPalette(const QPixmap& pixels, int width) {
        const QPalette palette = QGuiApplication::palette();
        const QColor text = palette.color(QPalette::ButtonText);
        // Equal lightness counts as a light palette, and the pixels go back untouched.
        if (pixels.isNull() || text.lightness() <= palette.color(QPalette::Button).lightness()) {
            return pixels;
        }
        const QImage icon = pixels.toImage().convertToFormat(QImage::Format_ARGB32);
        // The icon's shape (its pixels at least half opaque; a faint shadow is none of it),
        // grown by the edge's width, in the edge's colour, under the icon.
        QColor edge = text;
        edge.setAlphaF(0.6f);
        QImage edged(icon.size(), QImage::Format_ARGB32);
        // Both images share size and ratio, so drawing the icon at 0,0 below lands pixel on pixel.
        edged.setDevicePixelRatio(icon.devicePixelRatio());
        edged.fill(Qt::transparent);
        // Places outside the image count as not solid, so the search below may step over the
        // border.
        const auto solid = [&icon](int x, int y) {
            return icon.valid(x, y) && qAlpha(icon.pixel(x, y)) >= 128;
        };
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                bool near = false;
                // Searches a square around the pixel, 3 by 3 for width 1 and 5 by 5 for width 2,
                // up to the first solid one. The image keeps its size, so a shape touching the
                // border gets no edge on that side.
                for (int dy = -width; dy <= width && !near; ++dy) {
                    for (int dx = -width; dx <= width && !near; ++dx) {
                        near = solid(x + dx, y + dy);
                    }
                }
                if (near) {
                    edged.setPixelColor(x, y, edge);
                }
            }
        }
        QPainter painter(&edged);
        painter.drawImage(QPointF(0, 0), icon);
        painter.end();
        return QPixmap::fromImage(edged);
    }

    QIcon m_pixels;
};

}  // namespace

QImage CompiledPng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Told the format and kept from guessing, the reader asks none of the image plug-ins, which
    // it would otherwise load, every one, at the first image.
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

QIcon StockIcon(const std::string& name) {
    // Each stock icon by its name in the desktop's icon theme, and its own drawing, compiled in
    // at two sizes, where the theme has none.
    struct Stock {
        const char* name;
        const char* theme;
    };
    static constexpr Stock kStock[] = {
        {"select", "object-select"}, {"view", "document-preview"}, {"insert", "list-add"},
        {"change", "document-edit"}, {"delete", "edit-delete"},    {"close", "window-close"},
        {"help", "help-contents"},   {"ok", "dialog-ok"},          {"cancel", "dialog-cancel"}};
    const auto* stock = std::find_if(std::begin(kStock), std::end(kStock),
                                     [&name](const Stock& s) { return name == s.name; });
    if (stock == std::end(kStock)) {
        return {};
    }
    QIcon drawn;
    for (const int size : {16, 32}) {
        const QString path =
            QStringLiteral(":/stock/%1-%2.png").arg(QLatin1String(stock->name)).arg(size);
        const QImage image = CompiledPng(path);
        if (!image.isNull()) {
            drawn.addPixmap(QPixmap::fromImage(image));
        }
    }
    if (drawn.isNull()) {
        return drawn;
    }
    QIcon own(new OnPalette(drawn));
    // hicolor, the theme of a desktop that names none, holds programs' icons only: a look there
    // would find nothing, and would load every image reader on the way.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) {
        return own;
    }
    return QIcon::fromTheme(QLatin1String(stock->theme), own);
}

}  // namespace qtdisp
