#pragma once
// Test support: sets the default locale, which the regional dates, times and numbers are written
// and read in, and puts the one before back when it goes. Names Qt's locale, so a test that
// includes it links Qt Core.

#include <QLocale>
#include <QString>

namespace rt::testing {

class LocaleRollback {
public:
    LocaleRollback() = default;
    // "en_US", "de_DE", "C": a locale's name as Qt reads it.
    explicit LocaleRollback(const char* name) { Use(name); }
    ~LocaleRollback() { QLocale::setDefault(m_saved); }
    LocaleRollback(const LocaleRollback&) = delete;
    LocaleRollback& operator=(const LocaleRollback&) = delete;

    static void Use(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }

private:
    QLocale m_saved;  // the default when it was made
};

}  // namespace rt::testing
