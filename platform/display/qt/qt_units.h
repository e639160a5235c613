#pragma once
// Fonts and dialog units of the Qt display. A horizontal dialog unit is a quarter of the font's
// average character width (taken over "A".."Z" and "a".."z"), a vertical unit an eighth of its
// height. Conversions take any int (a settings file may hold any) and saturate at the ends of
// int instead of overflowing. GUI thread only.

#include <QFont>
#include <QString>
#include <string>

#include "platform/display/description.h"

namespace qtdisp {

// The description's face when it is installed, else the nearest sans-serif that fontconfig
// gives, at the same point size.
QFont ResolveFont(const disp::Font& font);

class Units {
public:
    explicit Units(const QFont& font);
    int X(int du) const;
    int Y(int du) const;
    int ToDuX(int px) const;
    int ToDuY(int px) const;
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int m_baseX = 1;
    int m_baseY = 1;
};

QString ToQ(const std::string& text);
std::string FromQ(const QString& text);
// A text with its access-key marks removed ("&&" stays one '&').
QString WithoutAccessKeys(const QString& text);

}  // namespace qtdisp
