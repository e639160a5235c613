// Reads arbitrary text through every picture of the suite under a few locales. Whatever a
// picture accepts must format without fault and, where the formatted text is a value (no '#'
// row), read back to the very same value: reading never produces a wrong value.

#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/runtime/picture.h"
#include "platform/runtime/standard_date.h"

namespace {

const std::vector<rt::Picture>& pictures() {
    static const std::vector<rt::Picture> all = [] {
        std::vector<rt::Picture> v;
        for (const char* p :
             {"d17", "t7", "n-27.0", "n-20.0", "n-14", "n-_19.7", "S10", "S30", "S1", "D4", "T3"}) {
            v.push_back(*rt::Picture::Parse(p));
        }
        return v;
    }();
    return all;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kLocales[] = {"C",     "en_US", "de_DE", "ar_EG",
                                           "ko_KR", "bg_BG", "fi_FI"};
    // A fixed "today", so the two-digit year window does not move between runs.
    static const rt::FixedClock today{82'000, 1};
    if (size == 0) {
        return 0;
    }
    QLocale::setDefault(QLocale(QString::fromLatin1(kLocales[data[0] % std::size(kLocales)])));
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const rt::Picture& p : pictures()) {
        const rt::ReadResult r = p.Read(text, today);
        if (!r.accepted) {
            continue;
        }
        if (p.Kind() == rt::PictureKind::Text) {
            const std::string shown = p.FormatText(r.text);
            check(shown == r.text);
            check(p.Read(shown, today).text == r.text);
            continue;
        }
        const std::string shown = p.Format(r.number, today);
        if (!shown.empty() && shown.front() == '#') {
            continue;
        }
        const rt::ReadResult again = p.Read(shown, today);
        check(again.accepted);
        if (p.Kind() == rt::PictureKind::Time || p.Kind() == rt::PictureKind::ClockTime) {
            // The shown clock may drop seconds and hundredths; the minute must survive.
            const auto minute = [](const rt::Decimal& t) {
                return (t.IntegerPart().Scaled() - 1) / 6000;
            };
            check(r.number.IsZero() ? again.number.IsZero()
                                    : minute(again.number) == minute(r.number));
        } else {
            check(again.number == r.number);
        }
    }
    return 0;
}
