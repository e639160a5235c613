#pragma once
// The one road every text a person sees takes to the screen: a display shows
// Translate(context, source), never the source itself. Until a translator is installed, and for
// a text it has no translation of, the source text comes back unchanged, byte for byte.
//
// Texts are written in English where they are used; SUITE_TEXT marks them for the catalogue
// (the extraction reads the mark) and leaves them as they are. Labels that procedures look
// controls up by are never translated: only what is shown is.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#define SUITE_TEXT(context, text) text

namespace rt {

// The catalogues' contexts: the texts of window descriptions, of the messages the error manager
// shows, and of the platform itself (hints, dates, the command line).
inline constexpr const char* kWindowTexts = "Window";
inline constexpr const char* kMessageTexts = "Message";
inline constexpr const char* kPlatformTexts = "Platform";

// Empty result: no translation of its own.
using Translator = std::function<std::string(const char* context, const std::string& source)>;

// Replaces the process's translator (empty: none); returns the previous one. Thread-safe; meant
// to be set at start-up.
Translator SetTranslator(Translator translator);
std::string Translate(const char* context, const std::string& source);

// `text` with %1 .. %9 replaced by `values`, in one pass: a translation may put them in any
// order, and a value holding "%2" stays as it is.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace rt
