#pragma once
// The menu entries' texts (packaging/*.desktop), here so that the catalogues carry them; the
// build adds each language's to the entries (localize_desktop.cmake). Compiled into nothing.

#include "platform/runtime/translation.h"

namespace packaging {

inline constexpr const char* kDesktopTexts[] = {
    SUITE_TEXT("Desktop", "Chronaut2"),
    SUITE_TEXT("Desktop", "Date-Time Calculator"),
    SUITE_TEXT("Desktop",
               "Turn a date and a time of day into a Star Date and a Real Big Number, and split "
               "the number back into days, hours, minutes and seconds"),
    SUITE_TEXT("Desktop", "date;time;calculator;star date;RBN;compare dates;"),
    SUITE_TEXT("Desktop", "Chronaut3"),
    SUITE_TEXT("Desktop", "Date Difference Calculator"),
    SUITE_TEXT("Desktop",
               "Compare two dates and times of day and split their difference into days, hours, "
               "minutes and seconds"),
    SUITE_TEXT("Desktop", "date;time;calculator;difference;compare dates;"),
    SUITE_TEXT("Desktop", "Rostera"),
    SUITE_TEXT("Desktop", "People Roster"),
    SUITE_TEXT("Desktop",
               "Keep a roster of people; the people file and the settings file live in the "
               "user's data folder"),
    SUITE_TEXT("Desktop", "people;roster;contacts;names;"),
};

}  // namespace packaging
